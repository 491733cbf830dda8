// A random session of the differential test, set up to run on a scripted
// terminal with its history on: the case's code written to code memory from
// word 0, every run bounded by step_limit steps.
#pragma once

#include <cstdint>

#include "support/differential.h"

namespace pram::testing {

struct SessionRun {
  ScriptedTerminal terminal;
  Session session;
  SessionRun(const differential::Case& c, uint64_t step_limit) : terminal(c.script), session(terminal) {
    session.ResetMachine();
    for (std::size_t i = 0; i < c.code.size() && i < kMemoryWords; ++i) {
      session.machine.WriteCode(static_cast<Word>(i), c.code[i]);
    }
    session.history.Restart("");
    session.step_limit = step_limit;
  }
};

}  // namespace pram::testing
