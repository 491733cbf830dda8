// The base protocol of the Language Server and Debug Adapter protocols:
// each message is a header part (lines "Name: value" ended by CR LF, the
// part ended by an empty line) with its Content-Length, then that many
// bytes of JSON.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pram {

struct Frame {
  enum class Status {
    Message,  // body holds it
    End,      // the input ended between two messages
    Broken,   // a message that could not be read (error says why); reading
              // goes on at the next header
  };
  Status status = Status::End;
  std::string body;
  std::string error;
};

// A message longer than this is refused (a header that asks for more is
// taken for a broken one rather than a reason to allocate it).
constexpr std::size_t kMaxMessageBytes = std::size_t{64} << 20;

// Reads messages from bytes as they arrive (from a descriptor read without
// waiting, or a stream): Feed them, then take the messages whole. After a
// header that is no header (no Content-Length, a length that is no number
// or too large, a line too long) the bytes up to the next
// "Content-Length" are passed over, as the editors' own libraries do, so
// that one broken message does not end the connection.
class FrameReader {
 public:
  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  void End() { ended_ = true; }
  // The next message, a broken one, or End at the end of input; nothing
  // while a message is not all there yet.
  std::optional<Frame> Next();

 private:
  // After a broken header: drops the bytes before the next header;
  // whether one was found.
  bool Resynchronize();
  // The broken message at header start: reading goes on after it.
  Frame Skip(std::size_t start, std::string error);

  std::string buffer_;
  bool ended_ = false;
  bool skipping_ = false;
};

// The message with its header, ready to be written.
std::string FrameOf(std::string_view body);

}  // namespace pram
