/*
 * Cuts a growing byte buffer into messages by their Content-Length headers, and finds its way back
 * after a header it cannot use. Next parses from the front of buffer_ on each call and removes
 * bytes only when it has a result, so a partial message is simply parsed again once more bytes are
 * fed. A bad header goes through Skip, which reports it and sets skipping_; the following call
 * then starts with Resynchronize.
 */
#include "format/base_protocol.h"

#include "format/number_syntax.h"

namespace pram {

namespace {

constexpr std::size_t kMaxHeaderLine = 1024;
constexpr int kMaxHeaderLines = 32;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[k]) != lower(b[k])) return false;
  }
  return true;
}

Frame Broken(std::string error) {
  Frame frame;
  frame.status = Frame::Status::Broken;
  frame.error = std::move(error);
  return frame;
}

// One header line's field: a Content-Length sets length. False with error
// set when the line is no field or the length no number within bounds.
bool HeaderField(std::string_view line, bool& have_length, std::size_t& length, std::string& error) {
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) {
    error = "a header line has no ':'";
    return false;
  }
  // Other fields are accepted and ignored; if Content-Length is repeated, the last one counts.
  if (!SameLetters(Trimmed(line.substr(0, colon)), "Content-Length")) return true;
  const auto value = ParseDecimal<uint64_t>(Trimmed(line.substr(colon + 1)));
  if (!value) {
    error = "Content-Length is no number";
    return false;
  }
  // Checked before the narrowing cast, so a huge length cannot wrap to a small one.
  if (*value > kMaxMessageBytes) {
    error = "a message is longer than the " + std::to_string(kMaxMessageBytes >> 20) + " MiB allowed";
    return false;
  }
  have_length = true;
  length = static_cast<std::size_t>(*value);
  return true;
}

// The header's name, in any case of letters.
constexpr std::string_view kLengthField = "content-length";

}  // namespace

// When the name is not found, the last 13 bytes stay, one fewer than its 14 letters, so a name
// split between two reads is still recognized when the rest arrives.
bool FrameReader::Resynchronize() {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t k = 0; k + kLengthField.size() <= buffer_.size(); ++k) {
    std::size_t n = 0;
    while (n < kLengthField.size() && lower(buffer_[k + n]) == kLengthField[n]) ++n;
    if (n == kLengthField.size()) {
      buffer_.erase(0, k);
      skipping_ = false;
      return true;
    }
  }
  // Keep what may be the beginning of the name, cut by the reads.
  if (buffer_.size() >= kLengthField.size()) buffer_.erase(0, buffer_.size() - (kLengthField.size() - 1));
  return false;
}

Frame FrameReader::Skip(std::size_t start, std::string error) {
  // Dropping at least the header's first byte guarantees progress: "Content-Length: x" becomes
  // "ontent-Length: x", which Resynchronize cannot match again.
  buffer_.erase(0, start + 1);  // past this header's own name
  skipping_ = true;
  return Broken(std::move(error));
}

std::optional<Frame> FrameReader::Next() {
  if (skipping_ && !Resynchronize()) {
    if (!ended_) return std::nullopt;
    // The broken message was already reported, so leftovers without a header count as a plain end.
    buffer_.clear();
    skipping_ = false;
    return Frame{};
  }
  std::size_t at = 0;
  // Blank lines between messages.
  while (at < buffer_.size() && (buffer_[at] == '\r' || buffer_[at] == '\n')) ++at;
  const std::size_t start = at;
  bool have_length = false;
  std::size_t length = 0;
  int lines = 0;
  for (;;) {
    const std::size_t end = buffer_.find('\n', at);
    if (end == std::string::npos) {
      // Without this limit, input that never sends a line end would make the buffer grow without
      // bound.
      if (buffer_.size() - at > kMaxHeaderLine) break;  // too long a line
      if (ended_) {
        // Blank lines alone at the end of input are a clean end, not a message cut short.
        const bool nothing = lines == 0 && at == buffer_.size();
        buffer_.clear();
        if (nothing) return Frame{};
        return Broken("the input ended inside a message's header");
      }
      return std::nullopt;
    }
    std::string_view line(buffer_.data() + at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = end + 1;
    if (line.empty()) {
      if (!have_length) return Skip(start, "a message has no Content-Length");
      // The body is not all there yet; buffer_ keeps the header too, since the next call reads it
      // again.
      if (buffer_.size() - at < length) {
        if (ended_) {
          buffer_.clear();
          return Broken("the input ended inside a message");
        }
        return std::nullopt;
      }
      Frame frame;
      frame.status = Frame::Status::Message;
      frame.body = buffer_.substr(at, length);
      buffer_.erase(0, at + length);
      return frame;
    }
    // Lines are counted before they are parsed, so the 33rd is refused whatever it holds.
    if (line.size() > kMaxHeaderLine || ++lines > kMaxHeaderLines) break;
    std::string error;
    if (!HeaderField(line, have_length, length, error)) return Skip(start, error);
  }
  return Skip(start, "a message's header is too long");
}

// The length counts bytes, not characters, as Next does: "{}" gives "Content-Length: 2", an empty
// line, then the two bytes.
std::string FrameOf(std::string_view body) {
  std::string text = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  text.append(body);
  return text;
}

}  // namespace pram
