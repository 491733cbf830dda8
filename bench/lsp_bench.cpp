// The language server's answer to an edit: from a didChange notification
// of a whole document to its publishDiagnostics, for random programs of
// the tests' generator of two sizes side by side (the default 50 and 500
// lines), the median over several edits. The edit breaks one statement's
// ';' on every other round, so the answer holds an error half the time.
//
//   pram_lsp_bench [LINES...]      (default 50 500)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lsp/language_server.h"
#include "support/pal_generator.h"

namespace {

std::string ProgramOf(int lines) {
  pram::testing::GeneratedProgram program;
  for (int statements = std::max(1, lines / 20);; statements += std::max(1, lines / 400)) {
    program = pram::testing::GeneratePalProgram(11, statements);
    if (program.lines >= lines) return program.source;
  }
}

// Median microseconds from didChange to the diagnostics sent.
double MedianMicroseconds(const std::string& text, int rounds, std::size_t& published) {
  pram::lsp::LanguageServer server([&](const pram::Json&) { ++published; });
  server.Handle({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", pram::Json::object()}}}});
  const std::string uri = "file:///bench.pal";
  server.Handle({{"jsonrpc", "2.0"},
                 {"method", "textDocument/didOpen"},
                 {"params", {{"textDocument", {{"uri", uri}, {"languageId", "pal"}, {"version", 1}, {"text", text}}}}}});
  std::string broken = text;
  if (const std::size_t semicolon = broken.find(";\n", broken.size() / 2); semicolon != std::string::npos) {
    broken.erase(semicolon, 1);
  }
  std::vector<double> times;
  for (int k = 0; k < rounds; ++k) {
    const pram::Json change = {
        {"jsonrpc", "2.0"},
        {"method", "textDocument/didChange"},
        {"params",
         {{"textDocument", {{"uri", uri}, {"version", k + 2}}}, {"contentChanges", {{{"text", k % 2 ? text : broken}}}}}}};
    const auto start = std::chrono::steady_clock::now();
    server.Handle(change);
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int k = 1; k < argc; ++k) sizes.push_back(std::atoi(argv[k]));
  if (sizes.empty()) sizes = {50, 500};
  std::printf("%8s %10s %14s %8s\n", "lines", "bytes", "median us", "ratio");
  double first = 0;
  for (const int lines : sizes) {
    const std::string text = ProgramOf(lines);
    const int counted = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    std::size_t published = 0;
    const double us = MedianMicroseconds(text, 41, published);
    if (first == 0) first = us;
    std::printf("%8d %10zu %14.1f %8.2f\n", counted, text.size(), us, us / first);
  }
}
