#include "format/base_protocol.h"

#include <istream>

#include "format/number_syntax.h"

namespace pram {

namespace {

constexpr std::size_t kMaxHeaderLine = 1024;
constexpr int kMaxHeaderLines = 32;

// One header line without its CR LF (a lone LF is taken too); false at the
// end of input or when the line is too long.
bool ReadHeaderLine(std::istream& in, std::string& line, bool& ended) {
  line.clear();
  ended = false;
  for (;;) {
    const int c = in.get();
    if (c == std::char_traits<char>::eof()) {
      ended = true;
      return false;
    }
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    if (line.size() == kMaxHeaderLine) return false;
    line.push_back(static_cast<char>(c));
  }
}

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
  if (!SameLetters(Trimmed(line.substr(0, colon)), "Content-Length")) return true;
  const auto value = ParseDecimal<uint64_t>(Trimmed(line.substr(colon + 1)));
  if (!value) {
    error = "Content-Length is no number";
    return false;
  }
  if (*value > kMaxMessageBytes) {
    error = "a message is longer than the " + std::to_string(kMaxMessageBytes >> 20) + " MiB allowed";
    return false;
  }
  have_length = true;
  length = static_cast<std::size_t>(*value);
  return true;
}

}  // namespace

Frame ReadFrame(std::istream& in) {
  std::string line;
  bool ended = false;
  bool have_length = false;
  std::size_t length = 0;
  int lines = 0;
  for (;;) {
    if (!ReadHeaderLine(in, line, ended)) {
      if (ended && lines == 0 && line.empty()) return Frame{};
      return Broken(ended ? "the input ended inside a message's header" : "a header line is too long");
    }
    if (line.empty()) {
      if (lines == 0) continue;  // blank lines between messages
      break;
    }
    if (++lines > kMaxHeaderLines) return Broken("a message has too many header lines");
    std::string error;
    if (!HeaderField(line, have_length, length, error)) return Broken(error);
  }
  if (!have_length) return Broken("a message has no Content-Length");
  Frame frame;
  frame.status = Frame::Status::Message;
  frame.body.resize(length);
  in.read(frame.body.data(), static_cast<std::streamsize>(length));
  if (static_cast<std::size_t>(in.gcount()) != length) return Broken("the input ended inside a message");
  return frame;
}

std::optional<Frame> FrameReader::Next() {
  if (broken_) return Broken("the input was broken before");
  std::size_t at = 0;
  // Blank lines between messages.
  while (at < buffer_.size() && (buffer_[at] == '\r' || buffer_[at] == '\n')) ++at;
  bool have_length = false;
  std::size_t length = 0;
  int lines = 0;
  for (;;) {
    const std::size_t end = buffer_.find('\n', at);
    if (end == std::string::npos) {
      if (buffer_.size() - at > kMaxHeaderLine) break;  // too long a line
      if (ended_) {
        if (lines == 0 && at == buffer_.size()) return Frame{};
        broken_ = true;
        return Broken("the input ended inside a message's header");
      }
      return std::nullopt;
    }
    std::string_view line(buffer_.data() + at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = end + 1;
    if (line.empty()) {
      if (!have_length) {
        broken_ = true;
        return Broken("a message has no Content-Length");
      }
      if (buffer_.size() - at < length) {
        if (ended_) {
          broken_ = true;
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
    if (line.size() > kMaxHeaderLine || ++lines > kMaxHeaderLines) break;
    std::string error;
    if (!HeaderField(line, have_length, length, error)) {
      broken_ = true;
      return Broken(error);
    }
  }
  broken_ = true;
  return Broken("a message's header is too long");
}

std::string FrameOf(std::string_view body) {
  std::string text = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  text.append(body);
  return text;
}

}  // namespace pram
