// Fuzz target: a whole console session on arbitrary input, through the real
// start-up and driver loop, with every command and value request reachable
// and the runs bounded by a step budget.
//
// Input: one byte of console options, one byte choosing the folder of files
// the session works in, the name of the program loaded at start (up to the
// first line feed; empty for none), then the bytes typed.
//   options bit 0: standard output is a terminal   bit 1: standard input is one
//           bit 2: UTF-8 locale                    bit 3: byte 3 is Ctrl-C at a read
//           bit 4: Ctrl-C comes just after a byte 28 is read (during the run that follows)
// The folders (see Fixtures) are copied into a fresh temporary folder of
// this process, which is the working folder; after a session that may have
// saved, its folder is copied afresh. A SAVE (or PROFILE) never names a file
// elsewhere: in every line that could be one, "/" is replaced by "_".
// The folder is the working folder only while an input runs; so that a
// crash found meanwhile is not written into it, LLVMFuzzerInitialize makes
// the corpus folders and the artifact prefix absolute.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/simulator.h"
#include "fuzz_terminal.h"
#include "platform/interrupt.h"

namespace {

namespace fs = std::filesystem;

// More than the longest example program takes (about 3000 steps).
constexpr uint64_t kStepBudget = 4000;
constexpr int kInterruptByte = 3;
constexpr int kLateInterruptByte = 28;

// The folders a session may work in: an empty one, the examples, and the
// files/ folder of every transcript test in name order. The corpus
// generator (make_corpus) numbers them the same way.
std::vector<fs::path> FixtureSources() {
  const fs::path source(PRAM_SOURCE_DIR);
  std::vector<fs::path> sources = {fs::path(), source / "examples"};
  std::vector<fs::path> transcripts;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(source / "tests" / "transcripts", error)) {
    if (fs::is_directory(entry.path() / "files")) transcripts.push_back(entry.path() / "files");
  }
  std::sort(transcripts.begin(), transcripts.end());
  sources.insert(sources.end(), transcripts.begin(), transcripts.end());
  return sources;
}

class Fixtures {
 public:
  Fixtures() : sources_(FixtureSources()) {
    char pattern[] = "/tmp/pram-session-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    root_ = pattern;
    for (std::size_t i = 0; i < sources_.size(); ++i) Restore(i);
  }
  ~Fixtures() {
    std::error_code error;
    fs::current_path("/", error);
    fs::remove_all(root_, error);
  }

  std::size_t Count() const { return sources_.size(); }
  fs::path Folder(std::size_t i) const { return root_ / std::to_string(i); }

  void Restore(std::size_t i) {
    const fs::path folder = Folder(i);
    fs::remove_all(folder);
    fs::create_directory(folder);
    if (!sources_[i].empty()) fs::copy(sources_[i], folder, fs::copy_options::recursive);
  }

 private:
  std::vector<fs::path> sources_;
  fs::path root_;
};

Fixtures& TheFixtures() {
  static Fixtures fixtures;
  return fixtures;
}

bool ContainsSave(std::string_view text) {
  for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
    const auto upper = [&](std::size_t j) {
      const char c = text[i + j];
      return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    };
    if (upper(0) == 'S' && upper(1) == 'A' && upper(2) == 'V' && upper(3) == 'E') return true;
    // PROFILE name.svg and name.csv write files too.
    if (upper(0) == 'P' && upper(1) == 'R' && upper(2) == 'O' && upper(3) == 'F') return true;
  }
  return false;
}

// Every line the console reads is the tail of a piece between line feeds
// and the bytes that break a read off (a pause key may take one byte off
// its front), so a piece that holds no "SAVE" cannot start a SAVE command.
bool KeepSavesInside(std::string& typed, int interrupt_byte) {
  bool any = false;
  std::size_t start = 0;
  while (start <= typed.size()) {
    std::size_t end = start;
    while (end < typed.size() && typed[end] != '\n' &&
           static_cast<unsigned char>(typed[end]) != interrupt_byte) {
      ++end;
    }
    if (ContainsSave(std::string_view(typed).substr(start, end - start))) {
      any = true;
      std::replace(typed.begin() + static_cast<std::ptrdiff_t>(start),
                   typed.begin() + static_cast<std::ptrdiff_t>(end), '/', '_');
    }
    start = end + 1;
  }
  return any;
}

// Argument strings that live as long as the process.
std::vector<std::string>& KeptArguments() {
  static std::vector<std::string> kept;
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const fs::path here = fs::current_path();
  std::vector<std::string>& kept = KeptArguments();
  kept.reserve(static_cast<std::size_t>(*argc) + 1);
  bool prefix = false;
  for (int i = 0; i < *argc; ++i) {
    std::string argument = (*argv)[i];
    if (argument.rfind("-artifact_prefix=", 0) == 0) {
      const std::string value = argument.substr(std::strlen("-artifact_prefix="));
      argument = "-artifact_prefix=" + (here / value).string();
      if (!value.empty() && value.back() == '/' && argument.back() != '/') argument += '/';
      prefix = true;
    } else if (i > 0 && !argument.empty() && argument[0] != '-') {
      argument = (here / argument).string();
    }
    kept.push_back(argument);
  }
  if (!prefix) kept.push_back("-artifact_prefix=" + here.string() + "/");
  static std::vector<char*> pointers;
  for (std::string& argument : kept) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(kept.size());
  *argv = pointers.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return -1;
  Fixtures& fixtures = TheFixtures();
  const uint8_t options = data[0];
  const std::size_t fixture = data[1] % fixtures.Count();
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t name_end = std::min(rest.find('\n'), rest.size());
  const std::string program(rest.substr(0, name_end));
  std::string typed(rest.substr(std::min(name_end + 1, rest.size())));

  pram::fuzz::FuzzTerminalOptions console;
  console.output_terminal = (options & 1) != 0;
  console.input_terminal = (options & 2) != 0;
  console.utf8 = (options & 4) != 0;
  if (options & 8) console.interrupt_byte = kInterruptByte;
  if (options & 16) console.late_interrupt_byte = kLateInterruptByte;
  const bool may_save = KeepSavesInside(typed, console.interrupt_byte);

  static const fs::path home = fs::current_path();
  std::error_code error;
  fs::current_path(fixtures.Folder(fixture), error);
  if (error) std::abort();
  pram::ClearInterrupt();
  pram::fuzz::FuzzTerminal terminal(typed, console);
  pram::RunSimulator(terminal, program.empty() ? nullptr : program.c_str(), kStepBudget);
  pram::ClearInterrupt();

  fs::current_path(home);
  if (may_save) fixtures.Restore(fixture);
  return 0;
}
