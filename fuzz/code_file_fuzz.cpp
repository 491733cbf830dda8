// Fuzz target: the code-file loader on arbitrary file bytes. Beyond not
// crashing, a successful load must survive SAVE's round trip: the text SAVE
// writes for the loaded words loads back to the same words. The loaded
// words are also listed, as PROGRAM would show them (the first few items:
// the listing has its own paths through the session target).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/code_file.h"
#include "console/session.h"
#include "fuzz_terminal.h"
#include "tools/listing.h"

namespace {

using pram::Word;

// A file of size bytes holds at most this many integers (each needs one
// character and all but the last a separator after it).
std::size_t MostWords(std::size_t size) { return (size + 1) / 2; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  pram::fuzz::FuzzTerminal terminal("");
  pram::Session session(terminal);
  session.ResetMachine();
  const bool loaded = pram::LoadCodeText(session, 0, "FUZZ.EJE", bytes);

  const std::size_t words = std::min<std::size_t>(MostWords(size), pram::kMemoryWords);
  if (loaded && words > 0) {
    const std::string saved =
        pram::CodeFileText(session.machine.code, 0, static_cast<int32_t>(words) - 1);
    pram::fuzz::FuzzTerminal again_terminal("");
    pram::Session again(again_terminal);
    again.ResetMachine();
    if (!pram::LoadCodeText(again, 0, "SAVED.EJE", saved) && words <= 8190) {
      std::abort();  // SAVE's text of loaded words must load again
    }
    for (std::size_t i = 0; i < words; ++i) {
      if (again.machine.code[i] != session.machine.code[i]) std::abort();
    }
  }
  pram::ListProgram(terminal, session.machine.code, 0, static_cast<Word>(std::min<std::size_t>(words, 32)));

  // Near the end of the memory: the words past it are not stored.
  pram::LoadCodeText(session, pram::kMemoryWords - 3, "FUZZ.EJE", bytes);
  return 0;
}
