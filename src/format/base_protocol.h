// The base protocol of the Language Server and Debug Adapter protocols:
// each message is a header part (lines "Name: value" ended by CR LF, the
// part ended by an empty line) with its Content-Length, then that many
// bytes of JSON.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace pram {

struct Frame {
  enum class Status {
    Message,  // body holds it
    End,      // the input ended between two messages
    Broken,   // the input cannot be read as messages any more (error says why)
  };
  Status status = Status::End;
  std::string body;
  std::string error;
};

// A message longer than this is refused (a header that asks for more is
// taken for a broken stream rather than a reason to allocate it).
constexpr std::size_t kMaxMessageBytes = std::size_t{64} << 20;

// Reads the next message.
Frame ReadFrame(std::istream& in);

// The same over bytes as they arrive (from a descriptor read without
// waiting): Feed them, then take the messages whole.
class FrameReader {
 public:
  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  void End() { ended_ = true; }
  // The next message; End at the end of input; nothing while a message is
  // not all there yet.
  std::optional<Frame> Next();

 private:
  std::string buffer_;
  bool ended_ = false;
  bool broken_ = false;
};

// The message with its header, ready to be written.
std::string FrameOf(std::string_view body);

}  // namespace pram
