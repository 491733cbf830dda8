// Fuzz target: pram-lab's option parsing, its data files and answer files.
// The input is split at NUL bytes into: the arguments (one per line), the
// data file d.txt, the answer file d.out and the keys file k.txt, written
// in a folder of this process's own with the programs p.pasm (the sum
// example) and q.pal (a PAL maximum), the folder emptied for each input so
// that no input sees what another wrote. Arguments holding a '/' are dropped,
// so every file pram-lab writes stays in that folder; step limits, seeds
// and jobs are held small so that every input ends soon. Beyond not
// crashing: the exit status is one pram-lab has, and the comparison of an
// output with itself finds no difference.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "lab/grade.h"
#include "lab/lab.h"

namespace {

namespace fs = std::filesystem;

void Write(const std::string& name, std::string_view bytes) {
  std::ofstream(name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The programs every input may name, read once.
const std::string& SumSource() {
  static const std::string text = [] {
    std::ifstream in(PRAM_SOURCE_DIR "/examples/sum.pasm", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }();
  return text;
}
constexpr std::string_view kMaximum =
    "program q;\n"
    "var n, k, m: integer;\n"
    "    x: array [0..31] of integer;\n"
    "begin\n"
    "  read(n);\n"
    "  if n > 32 then n := 32;\n"
    "  for k := 0 to n - 1 do read(x[k]);\n"
    "  m := x[0];\n"
    "  forall i := 0 to n - 1 do\n"
    "    if x[i] >= m then m := x[i];\n"
    "  writeln('Max: ', m)\n"
    "end.\n";

// Once per process: a folder of its own, the current folder from then on.
void EnterFolder() {
  static bool done = false;
  if (done) return;
  done = true;
  const fs::path folder = fs::temp_directory_path() / ("pram-lab-fuzz-" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::current_path(folder);
  static const fs::path removed = folder;
  std::atexit([] {
    std::error_code error;
    fs::remove_all(removed, error);
  });
}

// Each input starts from the same folder: what an earlier input wrote (a
// report named like a program, a CSV over a data file) is gone, so one
// input's outputs never become the next one's inputs.
void FreshFolder() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::current_path(), error)) fs::remove_all(entry.path(), error);
  Write("p.pasm", SumSource());
  Write("q.pal", kMaximum);
}

std::vector<std::string_view> Split(std::string_view bytes, char separator, std::size_t most) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < most) {
    const std::size_t end = bytes.find(separator);
    if (end == std::string_view::npos) break;
    parts.push_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  parts.push_back(bytes);
  return parts;
}

// The arguments with the values that cost time held small.
std::vector<std::string> Arguments(std::string_view text) {
  std::vector<std::string> arguments;
  for (std::string_view line : Split(text, '\n', 64)) {
    if (line.find('/') != std::string_view::npos) continue;
    arguments.emplace_back(line);
  }
  const std::pair<std::string_view, std::string_view> held[] = {
      {"--step-limit", "20000"}, {"--seeds", "3"}, {"-j", "2"}, {"--jobs", "2"}};
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    for (const auto& [option, value] : held) {
      if (arguments[i] == option && i + 1 < arguments.size()) arguments[i + 1] = value;
      if (arguments[i].rfind(std::string(option) + "=", 0) == 0) arguments[i] = std::string(option) + "=" + std::string(value);
    }
  }
  return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  EnterFolder();
  FreshFolder();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> parts = Split(bytes, '\0', 4);
  Write("d.txt", parts.size() > 1 ? parts[1] : "");
  Write("d.out", parts.size() > 2 ? parts[2] : "");
  Write("k.txt", parts.size() > 3 ? parts[3] : "");
  std::ostringstream out, err;
  const int status = pram::RunLab(Arguments(parts[0]), out, err);
  if (status != 0 && status != 1 && status != 2) std::abort();

  // The answer against itself, and against the data, both ways.
  const std::string_view answer = parts.size() > 2 ? parts[2] : "";
  for (const pram::Comparison comparison :
       {pram::Comparison::Lines, pram::Comparison::Exact, pram::Comparison::IgnoreSpaceChange}) {
    if (pram::CompareOutputs(answer, answer, comparison)) std::abort();
    if (const auto difference = pram::CompareOutputs(answer, parts[0], comparison)) {
      if (difference->Shown().size() > 3 * 260) std::abort();  // each line shown is cut
    }
  }
  return 0;
}
