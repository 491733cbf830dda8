// READINT's token rules over a file or standard input.
#include "format/data_file.h"

#include "format/code_text.h"
#include "format/number_syntax.h"

namespace pram {

void DataFile::AttachStandardInput() {
  file_.clear();
  file_next_ = 0;
  from_file_ = false;
  ended_ = false;
  line_.clear();
  next_ = 0;
  line_pending_end_ = false;
}

// Starts from the reset state, so when the file can't be read, input comes from the terminal.
ReadStatus DataFile::AttachFile(const std::string& host_path) {
  AttachStandardInput();
  const ReadStatus status = ReadWholeFile(host_path, file_);
  from_file_ = status == ReadStatus::Ok;
  return status;
}

int DataFile::NextByte() {
  if (from_file_) {
    return file_next_ < file_.size() ? static_cast<unsigned char>(file_[file_next_++]) : kEndOfInput;
  }
  if (next_ < line_.size()) return static_cast<unsigned char>(line_[next_++]);
  // The line's text comes without its end, so one is supplied here. This keeps the last token of a
  // line apart from the first of the next, and an empty line yields just the separator.
  if (line_pending_end_) {
    line_pending_end_ = false;
    return '\n';  // the end of a line separates tokens
  }
  const auto line = terminal_.ReadLine(LineKind::Data);
  if (!line) return terminal_.ReadWasInterrupted() ? kInterrupted : kEndOfInput;
  line_ = *line;
  next_ = 0;
  line_pending_end_ = true;
  // Goes one call deep at most, since the new line has a byte or its pending end to give.
  return NextByte();
}

DataRead DataFile::ReadInteger() {
  if (ended_) return {DataReadStatus::End, 0};
  int byte;
  do {
    byte = NextByte();
  } while (IsTokenSeparator(byte));
  if (byte == kInterrupted) return {DataReadStatus::Interrupted, 0};
  if (byte < 0 || byte == kEndOfFileMark) {
    ended_ = true;
    return {DataReadStatus::End, 0};
  }
  std::string token;
  while (IsTokenByte(byte)) {
    // Extra characters are still read, so the next call starts after the whole token.
    if (token.size() < kTokenLimit) token.push_back(static_cast<char>(byte));
    byte = NextByte();
  }
  // A number directly before the end is still returned now; the next call reports End.
  if (byte < 0 || byte == kEndOfFileMark) ended_ = true;
  const auto value = ParseToken(token);
  if (!value) return {DataReadStatus::Bad, 0};
  return {DataReadStatus::Value, *value};
}

}  // namespace pram
