// What flushing the console's output at every line a program writes would
// cost when standard output is a file or a pipe, against the console's
// buffer (8 KB, written out at the end of every run, before every read and
// on a termination signal). A program writes a million short lines; each
// way runs it alternately, and the median of the runs is shown with the
// ratio.
//
//   pram_output_flush_bench [RUNS]
//
// Measured 2027-01-03 on the shared build machine (Release, 5 runs): to a
// file 0.049 s buffered, 0.614 s flushed at every line (12.6 times); to a
// pipe 0.048 s and 0.635 s (13.1 times). A flush per line is far past 2 %,
// so the console keeps its buffer per run and flushes on a signal.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "machine/machine.h"
#include "machine/run.h"
#include "platform/terminal.h"

namespace {

// Standard output as the console has it for a file or a pipe.
class DescriptorTerminal final : public pram::Terminal {
 public:
  explicit DescriptorTerminal(int descriptor) : Terminal(false, false, false), descriptor_(descriptor) {}

 protected:
  void Emit(std::string_view raw) override {
    while (!raw.empty()) {
      const ssize_t n = ::write(descriptor_, raw.data(), raw.size());
      if (n <= 0) return;
      raw.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  int ReadByte() override { return pram::kEndOfInput; }

 private:
  int descriptor_;
};

// The program's output to the terminal, flushed at every line end or not.
class LineIo final : public pram::MachineIo {
 public:
  LineIo(pram::Terminal& terminal, bool flush_each_line) : terminal_(terminal), flush_(flush_each_line) {}
  void Write(std::string_view text) override {
    terminal_.Write(text);
    if (flush_ && text.find('\n') != std::string_view::npos) terminal_.Flush();
  }
  void WriteNumber(int32_t value, int width) override { terminal_.WriteNumber(value, width); }
  void LineEnd() override {
    terminal_.LineEnd();
    if (flush_) terminal_.Flush();
  }
  void SetAttribute(pram::Attribute attribute) override { terminal_.SetAttribute(attribute); }
  void ShowProcessor(int) override {}
  void ShowTracePage() override {}
  pram::DataRead ReadDataInteger() override { return {pram::DataReadStatus::End, 0}; }
  void ReadKeyboardLine() override {}

 private:
  pram::Terminal& terminal_;
  bool flush_;
};

// PROGRAM 1,1,0,main; i := 1000000; while i do (WRITEINT i; WRITESTR CR LF; i := i - 1)
const std::vector<pram::Word> kLines = {48, 1,  1, 0,    5,  29, 3, 5, 1000000, 55, 28, 3,  10, 20, 28, 3, 61,
                                        5,  2573, 62, 1, 2,  29, 3, 28, 3, 5, 1,  57, 55, 23, static_cast<pram::Word>(-20), 13};

// Seconds of one run of the program with its output to descriptor.
double RunOnce(int descriptor, bool flush_each_line) {
  DescriptorTerminal terminal(descriptor);
  LineIo io(terminal, flush_each_line);
  pram::Machine m(io);
  for (std::size_t i = 0; i < kLines.size(); ++i) m.WriteCode(static_cast<pram::Word>(i), kLines[i]);
  m.p = 0;
  m.run_mode = pram::RunMode::Go;
  const auto start = std::chrono::steady_clock::now();
  pram::RunCounted(m, pram::RunLimits{});
  terminal.Flush();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Empties the file between runs, so every run writes the same way; a run
// measured on a file that could not be emptied would be no figure at all.
void EmptyFile(int file) {
  if (::ftruncate(file, 0) != 0 || ::lseek(file, 0, SEEK_SET) != 0) {
    std::perror("output_flush_bench: cannot empty the file");
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  char path[] = "/tmp/pram-flush-XXXXXX";
  const int file = ::mkstemp(path);
  if (file < 0) return 1;
  ::unlink(path);
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return 1;
  std::thread drain([&] {
    char buffer[65536];
    while (::read(pipe_ends[0], buffer, sizeof buffer) > 0) {
    }
  });
  for (const auto& [name, descriptor] : {std::pair<const char*, int>{"file", file}, {"pipe", pipe_ends[1]}}) {
    std::vector<double> buffered, flushed;
    for (int r = 0; r < runs; ++r) {
      EmptyFile(file);
      buffered.push_back(RunOnce(descriptor, false));
      EmptyFile(file);
      flushed.push_back(RunOnce(descriptor, true));
    }
    const double b = Median(buffered);
    const double f = Median(flushed);
    std::printf("%s: buffered %.4f s, flushed at every line %.4f s, ratio %.2f\n", name, b, f, f / b);
  }
  ::close(pipe_ends[1]);
  drain.join();
  ::close(pipe_ends[0]);
  ::close(file);
  return 0;
}
