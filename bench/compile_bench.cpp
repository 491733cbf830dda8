// The compile benchmark: pramc's front end and code generation on random
// programs of the tests' generator, of a given number of lines, compiled
// several times in memory. Reports the lines, the code words, the median
// seconds per compilation, the lines per second and the peak memory.
//
//   pram_compile_bench [LINES [REPEAT]]      (default 20000 lines, 5 runs)
//
// A program this long needs more than the 8190 words of code memory, so the
// compiler reports that at the end; every stage still runs over all of it.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "compiler/compiler.h"
#include "support/pal_generator.h"

namespace {

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int repeat = argc > 2 ? std::atoi(argv[2]) : 5;
  // statements until the program has the lines asked for
  pram::testing::GeneratedProgram program;
  for (int statements = std::max(1, lines / 20);; statements += std::max(1, lines / 400)) {
    program = pram::testing::GeneratePalProgram(7, statements);
    if (program.lines >= lines) break;
  }
  const long before = PeakKilobytes();
  std::vector<double> seconds;
  std::size_t words = 0;
  for (int k = 0; k < repeat; ++k) {
    const auto start = std::chrono::steady_clock::now();
    const pram::pal::CompiledProgram compiled = pram::pal::CompileSource(program.source);
    const auto stop = std::chrono::steady_clock::now();
    seconds.push_back(std::chrono::duration<double>(stop - start).count());
    words = compiled.instructions.empty()
                ? 0
                : static_cast<std::size_t>(compiled.instructions.back().address +
                                           compiled.instructions.back().length);
  }
  std::sort(seconds.begin(), seconds.end());
  const double median = seconds[seconds.size() / 2];
  const long after = PeakKilobytes();
  std::printf("lines %d  bytes %zu  code words %zu  median %.4f s  %.0f lines/s  "
              "peak RSS %.1f MB (compiling added %.1f MB)\n",
              program.lines, program.source.size(), words, median, program.lines / median,
              after / 1024.0, (after - before) / 1024.0);
  return 0;
}
