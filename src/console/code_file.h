// Code files: integers separated by blanks and control characters, one per
// code word, ended by the end of the file or a character 26.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/session.h"

namespace pram {

// Stores the file's words from address on. name is how messages show the
// file; host_path the host file found for it, if any. True when the whole
// file was stored and ends at most at address 8190.
bool LoadCodeFile(Session& session, Word address, std::string_view name,
                  const std::optional<std::string>& host_path);

// The same for a file's bytes already read: stores its words from address
// on, with the same messages and result.
bool LoadCodeText(Session& session, Word address, std::string_view name, std::string_view bytes);

// A name with no point gets the default extension.
std::string WithDefaultExtension(std::string_view name);

// The host file for a name typed at the prompt: blanks at both ends dropped,
// then the default extension when there is no point.
std::string HostName(std::string_view typed);

// The text SAVE writes for code words first..last: each word and one blank.
std::string CodeFileText(const std::vector<Word>& code, int32_t first, int32_t last);

}  // namespace pram
