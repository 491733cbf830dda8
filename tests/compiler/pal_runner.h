// Compiles a PAL program in memory and runs it in the real pram binary,
// as a user's session does: INPUT the data file, GO, the typed lines,
// COMPLEX, QUIT.
#pragma once

#include <string>

namespace pram::testing {

struct PalRun {
  bool compiled = false;
  std::string errors;  // the compiler's messages when it did not compile
  std::string output;  // what the run wrote after GO, up to the next prompt; CR LF as LF
  std::string figures;  // "MaxProcessor Seq Par" from COMPLEX, e.g. "16 195 80"
  std::string session;  // the whole console output
};

PalRun RunPal(const std::string& source, const std::string& data = "",
              const std::string& keys = "");

// The transcript from ">GO" on, with the step counts of the prompts as "T#".
std::string FromGo(const std::string& session);

}  // namespace pram::testing
