// The debug adapter's connection: messages in the base protocol read from
// one descriptor and written to another. Reading waits for the next
// message, or only takes what has arrived (while the program runs, so that
// a pause request is seen).
#pragma once

#include <optional>
#include <string>

#include "format/base_protocol.h"
#include "format/json.h"

namespace pram::dap {

class MessageChannel {
 public:
  MessageChannel(int in, int out) : in_(in), out_(out) {}

  // The next message, waiting for it: a broken one, or End when the input ended.
  Frame Next();
  // A message that has arrived already, if any (never waits).
  std::optional<Frame> Arrived();

  void Send(const Json& message);

 private:
  // Reads what the descriptor has; waits for it if wait. False at its end.
  bool Fill(bool wait);

  int in_;
  int out_;
  FrameReader reader_;
  bool ended_ = false;
};

}  // namespace pram::dap
