// Loading code files into code memory, with the console's messages. Their
// text (the token rule, words to text and back) is in format/code_text.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/session.h"
#include "format/code_text.h"
#include "format/source_map_file.h"
#include "platform/host_files.h"

namespace pram {

// Stores the file's words from address on. name is how messages show the
// file; host_path the host file found for it, if any. True when the whole
// file was stored and ends at most at address 8190. The source map beside
// the file, if any, is placed at the address. refused (if given) is set
// when the file was refused unread, not a regular file or too large, with
// a message that says so.
bool LoadCodeFile(Session& session, Word address, std::string_view name,
                  const std::optional<std::string>& host_path, bool* refused = nullptr);

// "Error reading file NAME. ", for a read error.
void WriteReadError(Session& session, std::string_view name);
// "Error. File NAME is not a regular file." or "... is larger than 64 MiB,
// the limit.", for a file the reader refused.
void WriteRefusedFile(Session& session, std::string_view name, ReadStatus status);

// The host path to read for a name: the file FindHostFile finds, or else
// the name as it is (so that the reader tells a folder from a missing file).
std::string HostPathFor(const std::string& name);

// The same for a file's bytes already read: stores its words from address
// on, with the same messages and result; stored (if given) receives the
// number of words stored, stamp (if given) the stamp of the words read.
bool LoadCodeText(Session& session, Word address, std::string_view name, std::string_view bytes,
                  Word* stored = nullptr, CodeStamp* stamp = nullptr);

// A name with no point gets the default extension.
std::string WithDefaultExtension(std::string_view name);

// The host file for a name typed at the prompt: blanks at both ends dropped,
// then the default extension when there is no point.
std::string HostName(std::string_view typed);

}  // namespace pram
