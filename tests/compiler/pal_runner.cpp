// Compile in memory, run in pram.
#include "compiler/pal_runner.h"

#include <filesystem>
#include <regex>

#include "compiler/compiler.h"
#include "format/code_text.h"
#include "support/run_binary.h"

namespace pram::testing {

namespace {

// std::remove only shifts the kept characters forward and returns the new end; the erase then cuts
// the leftover tail.
std::string WithoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

}  // namespace

// On a compile error the result carries only the formatted messages, and pram is never started.
// Otherwise the session text yields output and figures, each left empty when its marker is
// missing.
PalRun RunPal(const std::string& source, const std::string& data, const std::string& keys) {
  PalRun run;
  const pal::CompiledProgram program = pal::CompileSource(source);
  if (!program.ok()) {
    for (const pal::Diagnostic& d : program.errors) {
      run.errors += pal::FormatDiagnostic("test.pal", source, d);
    }
    return run;
  }
  run.compiled = true;
  const std::string folder = MakeTemporaryFolder();
  WriteFileBytes(folder + "/test.eje",
                 CodeFileText(program.code, 0, static_cast<int32_t>(program.code.size()) - 1));
  std::string input;
  // INPUT has to come before GO, so that the data file is chosen when the program starts to read.
  if (!data.empty()) {
    WriteFileBytes(folder + "/test.data", data);
    input += "INPUT test.data\n";
  }
  // The keys follow GO directly, so the running program can take them before the console reads
  // COMPLEX.
  input += "GO\n" + keys + "COMPLEX\nQUIT\n";
  run.session = RunBinary(PRAM_BINARY, {"test"}, input, folder).output;
  std::filesystem::remove_all(folder);
  const std::string text = WithoutCarriageReturns(run.session);
  // This match needs the text without carriage returns; the 4 added below is the length of
  // ">GO\n".
  const std::size_t go = text.find(">GO\n");
  if (go != std::string::npos) {
    const std::size_t start = go + 4;
    const std::size_t prompt = text.find("CONTROL|T", start);
    run.output = text.substr(start, prompt == std::string::npos ? std::string::npos : prompt - start);
  }
  static const std::regex kFigures(
      "MaxProcessor : (-?[0-9]+) Seq Time : (-?[0-9]+) Par Time : (-?[0-9]+)");
  std::smatch match;
  if (std::regex_search(text, match, kFigures)) {
    run.figures = match[1].str() + " " + match[2].str() + " " + match[3].str();
  }
  return run;
}

std::string FromGo(const std::string& session) {
  const std::size_t go = session.find(">GO");
  if (go == std::string::npos) return {};
  // Prompts such as T0> and T57> both become T#>, so runs that differ only in step counts compare
  // equal.
  static const std::regex kSteps("T[0-9]+>");
  return std::regex_replace(session.substr(go), kSteps, "T#>");
}

}  // namespace pram::testing
