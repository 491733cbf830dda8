// The program's output goes through the terminal's buffer, and the buffer
// reaches the device before anything is read: before READLN's line, before
// the next command, and at the end of a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/simulator.h"

namespace pram {
namespace {

// Records, at each byte read, what the device had received by then.
class WatchedTerminal final : public Terminal {
 public:
  explicit WatchedTerminal(std::string input) : Terminal(false, false, false), input_(std::move(input)) {}
  std::string device;
  std::vector<std::string> seen_at_read;

 protected:
  void Emit(std::string_view raw) override { device.append(raw); }
  int ReadByte() override {
    seen_at_read.push_back(device);
    if (next_ >= input_.size()) return kEndOfInput;
    return static_cast<unsigned char>(input_[next_++]);
  }

 private:
  std::string input_;
  std::size_t next_ = 0;
};

TEST(OutputFlush, WrittenNumbersReachTheDeviceBeforeAnyRead) {
  // 0: PROGRAM 1,1,0,5; 5: CONSTANT 42; WRITEINT; READLN; CONSTANT 7;
  // WRITEINT; ENDPROG.
  const Word code[] = {48, 1, 1, 0, 5, 5, 42, 61, 52, 5, 7, 61, 13};
  WatchedTerminal terminal("go\n\nquit\n");
  Session session(terminal);
  session.ResetMachine();
  for (Word a = 0; a < sizeof code / sizeof code[0]; ++a) session.machine.WriteCode(a, code[a]);
  DriveSession(session);
  // The read of READLN's line (the first read after "go") sees 42 written.
  std::size_t first_after_go = 0;
  while (first_after_go < terminal.seen_at_read.size() &&
         terminal.seen_at_read[first_after_go].find("go\r\n") == std::string::npos) {
    ++first_after_go;
  }
  ASSERT_LT(first_after_go, terminal.seen_at_read.size());
  EXPECT_NE(terminal.seen_at_read[first_after_go].find("go\r\n42"), std::string::npos);
  // The read of the next command sees 7, the line end of ENDPROG and the prompt.
  EXPECT_NE(terminal.seen_at_read.back().find("7\r\nCONTROL|T7>"), std::string::npos)
      << terminal.seen_at_read.back();
}

}  // namespace
}  // namespace pram
