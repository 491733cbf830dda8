/*
 * Carries messages between a pair of descriptors and a frame reader: Fill polls and feeds the
 * bytes it reads, Next and Arrived take frames out, and ended_ latches the end of input so that no
 * later call reads again.
 */
#include "dap/message_channel.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace pram::dap {

bool MessageChannel::Fill(bool wait) {
  if (ended_) return false;
  pollfd ready{in_, POLLIN, 0};
  const int polled = ::poll(&ready, 1, wait ? -1 : 0);
  // Only a poll that does not wait times out; the input is still open.
  if (polled == 0) return true;
  if (polled < 0) return errno == EINTR;
  char buffer[65536];
  const ssize_t got = ::read(in_, buffer, sizeof buffer);
  if (got > 0) {
    reader_.Feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    return true;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  ended_ = true;
  reader_.End();
  return false;
}

Frame MessageChannel::Next() {
  for (;;) {
    if (auto frame = reader_.Next()) return *frame;
    if (!Fill(true) && ended_) {
      // End() may change what the reader has to give, so it is asked once more.
      if (auto frame = reader_.Next()) return *frame;
      return Frame{};
    }
  }
}

std::optional<Frame> MessageChannel::Arrived() {
  if (auto frame = reader_.Next()) return frame;
  Fill(false);
  return reader_.Next();
}

void MessageChannel::Send(const Json& message) {
  const std::string text = FrameOf(DumpJson(message));
  std::size_t written = 0;
  while (written < text.size()) {
    // A write may take only part of the text.
    const ssize_t put = ::write(out_, text.data() + written, text.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // the client is gone; what it would read is lost with it
    written += static_cast<std::size_t>(put);
  }
}

}  // namespace pram::dap
