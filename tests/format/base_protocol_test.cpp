// The base protocol's framing: messages read back as written, the header's
// forms a client may send, and input that is no longer messages.
#include "format/base_protocol.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace pram {
namespace {

TEST(BaseProtocol, MessagesReadBackInOrder) {
  std::istringstream in(FrameOf("{\"a\":1}") + FrameOf("") + FrameOf("{\"\xc3\xa9\":2}"));
  for (const std::string expected : {"{\"a\":1}", "", "{\"\xc3\xa9\":2}"}) {
    const Frame frame = ReadFrame(in);
    ASSERT_EQ(frame.status, Frame::Status::Message) << frame.error;
    EXPECT_EQ(frame.body, expected);
  }
  EXPECT_EQ(ReadFrame(in).status, Frame::Status::End);
}

TEST(BaseProtocol, HeaderForms) {
  const struct {
    const char* text;
    const char* body;
  } cases[] = {
      {"Content-Length: 2\r\n\r\n{}", "{}"},
      {"content-length:2\r\n\r\n{}", "{}"},                                          // any case, no blank
      {"Content-Length: 2\r\nContent-Type: application/vscode-jsonrpc\r\n\r\n{}", "{}"},  // other fields
      {"Content-Length: 2\n\n{}", "{}"},                                             // bare line feeds
      {"\r\n\r\nContent-Length: 2\r\n\r\n{}", "{}"},                                 // blank lines between
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    const Frame frame = ReadFrame(in);
    EXPECT_EQ(frame.status, Frame::Status::Message) << c.text << ": " << frame.error;
    EXPECT_EQ(frame.body, c.body) << c.text;
  }
}

TEST(BaseProtocol, BrokenInput) {
  const std::string long_line(2000, 'x');
  const char* const cases[] = {
      "Content-Length: 10\r\n\r\n{}",              // ends inside the body
      "Content-Length: 2\r\n",                     // ends inside the header
      "Content-Type: x\r\n\r\n{}",                 // no length
      "Content-Length: two\r\n\r\n{}",             // no number
      "Content-Length: -2\r\n\r\n{}",
      "Content-Length: 99999999999999\r\n\r\n{}",  // more than a message may hold
      "no colon here\r\n\r\n",
  };
  for (const char* text : cases) {
    std::istringstream in(text);
    EXPECT_EQ(ReadFrame(in).status, Frame::Status::Broken) << text;
  }
  std::istringstream in(long_line + "\r\n\r\n");
  EXPECT_EQ(ReadFrame(in).status, Frame::Status::Broken);
}

}  // namespace
}  // namespace pram
