// Fuzz target: the PAL compiler. Byte 0 chooses the mode:
//   even: the rest is a PAL source. Compiling must not crash or hang, the
//         errors must format, a compiled program must fit in code memory
//         and list, and it runs in a console session under a step budget;
//   odd:  bytes 1..8 are a seed and byte 9 a size for the random program
//         generator; the compiled program must print exactly what the
//         generator's model of it prints.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "compiler/compiler.h"
#include "console/code_file.h"
#include "console/session.h"
#include "console/simulator.h"
#include "fuzz_terminal.h"
#include "platform/scripted_terminal.h"
#include "support/pal_generator.h"

namespace {

// Enough for every generated program (loops of at most 4 rounds, 3 deep).
constexpr uint64_t kStepBudget = 400000;

// Runs the code in a fresh session: GO, then QUIT; returns what the run
// wrote after GO, line ends as "\n".
std::string Run(const pram::pal::CompiledProgram& program, uint64_t budget) {
  pram::ScriptedTerminal terminal("GO\nQUIT\n");
  pram::Session session(terminal);
  session.ResetMachine();
  const std::string text = pram::CodeFileText(
      program.code, 0, static_cast<int32_t>(program.code.size()) - 1);
  if (!pram::LoadCodeText(session, 0, "FUZZ.EJE", text)) std::abort();  // compiled code loads
  pram::DriveSession(session, budget);
  std::string output;
  for (char c : terminal.Output()) {
    if (c != '\r') output.push_back(c);
  }
  const std::size_t go = output.find(">GO\n");
  if (go == std::string::npos) return {};
  const std::size_t start = go + 4;
  return output.substr(start, output.find("CONTROL|T", start) - start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    const std::string_view source(reinterpret_cast<const char*>(data) + 1, size - 1);
    const pram::pal::CompiledProgram program = pram::pal::CompileSource(source);
    if (!program.ok()) {
      if (program.errors.size() > pram::pal::kMaxErrors || !program.code.empty()) std::abort();
      for (const auto& error : program.errors) {
        if (pram::pal::FormatDiagnostic("f.pal", source, error).empty()) std::abort();
      }
      return 0;
    }
    if (program.code.empty() || program.code.size() > 8190) std::abort();
    pram::pal::ListingText(source, program);
    Run(program, 20000);
    return 0;
  }
  uint64_t seed = 0;
  std::memcpy(&seed, data + 1, std::min<std::size_t>(size - 1, sizeof seed));
  const int statements = size > 9 ? 1 + data[9] % 24 : 8;
  const pram::testing::GeneratedProgram generated =
      pram::testing::GeneratePalProgram(seed, statements);
  const pram::pal::CompiledProgram program = pram::pal::CompileSource(generated.source);
  if (!program.ok()) {
    std::fputs(generated.source.c_str(), stderr);
    std::abort();  // a well-typed program compiles
  }
  if (program.code.size() > 8190) return 0;  // too long to load: reported, not run
  if (Run(program, kStepBudget) != generated.output) {
    std::fputs(generated.source.c_str(), stderr);
    std::abort();  // the program prints what its model prints
  }
  return 0;
}
