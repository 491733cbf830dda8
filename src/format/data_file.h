// The DataFile: where READINT reads its integers, either a named file or
// standard input (whose current line READINT keeps for itself).
#pragma once

#include <string>

#include "machine/machine.h"
#include "platform/host_files.h"
#include "platform/terminal.h"

namespace pram {

class DataFile {
 public:
  explicit DataFile(Terminal& terminal) : terminal_(terminal) {}

  // Attaching anew drops what is left of the current line and any end seen.
  void AttachStandardInput();
  // The file is read whole now (through ReadWholeFile); on any status but
  // Ok nothing is attached.
  ReadStatus AttachFile(const std::string& host_path);

  // The next integer: blanks and control characters are skipped; the end of
  // the input or a character 26 gives End (and stays so until attached
  // anew); a token that is no integer gives Bad.
  DataRead ReadInteger();

 private:
  int NextByte();

  Terminal& terminal_;
  std::string file_;  // the attached file's bytes
  std::size_t file_next_ = 0;
  bool from_file_ = false;
  bool ended_ = false;
  std::string line_;
  std::size_t next_ = 0;
  bool line_pending_end_ = false;
};

}  // namespace pram
