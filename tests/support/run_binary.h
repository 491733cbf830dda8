// Runs a program of this project in a folder with a given standard input,
// collecting its standard output and exit status.
#pragma once

#include <string>
#include <vector>

namespace pram::testing {

struct RunResult {
  std::string output;
  int status = -1;  // exit status, or -1 when it did not exit normally
};

RunResult RunBinary(const std::string& binary, const std::vector<std::string>& arguments,
                    const std::string& input, const std::string& folder);

// A fresh empty folder under the system's temporary folder.
std::string MakeTemporaryFolder();

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace pram::testing
