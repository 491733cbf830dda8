// The base protocol's framing: messages read back as written, the header's
// forms a client may send, and input that is no longer messages.
#include "format/base_protocol.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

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

// Bytes fed as they arrive, one at a time: each message comes out once it
// is whole, and the broken forms are found the same way.
TEST(BaseProtocol, ReaderTakesBytesAsTheyArrive) {
  const std::string stream = "Content-Length: 7\r\n\r\n{\"a\":1}\r\nContent-Length: 2\n\n{}";
  FrameReader reader;
  std::vector<std::string> bodies;
  for (const char c : stream) {
    reader.Feed(std::string(1, c));
    while (const auto frame = reader.Next()) {
      ASSERT_EQ(frame->status, Frame::Status::Message) << frame->error;
      bodies.push_back(frame->body);
    }
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{"{\"a\":1}", "{}"}));
  reader.End();
  EXPECT_EQ(reader.Next()->status, Frame::Status::End);

  for (const char* text : {"Content-Length: 10\r\n\r\n{}", "Content-Type: x\r\n\r\n{}", "Content-Length: x\r\n\r\n",
                           "Content-Length: 2\r\n"}) {
    FrameReader broken;
    broken.Feed(text);
    broken.End();
    const auto frame = broken.Next();
    ASSERT_TRUE(frame) << text;
    EXPECT_EQ(frame->status, Frame::Status::Broken) << text;
  }
  FrameReader endless;
  endless.Feed(std::string(5000, 'x'));
  ASSERT_TRUE(endless.Next());
}

}  // namespace
}  // namespace pram
