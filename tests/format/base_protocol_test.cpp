// The base protocol's framing: messages read back as written, the header's
// forms a client may send, broken messages passed over so that reading goes
// on at the next one, and bytes taken as they arrive.
#include "format/base_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pram {
namespace {

// What a reader makes of the bytes, all fed at once and the input ended:
// each message's body, or "!" and why for a broken one; End last.
std::vector<std::string> Read(const std::string& bytes) {
  FrameReader reader;
  reader.Feed(bytes);
  reader.End();
  std::vector<std::string> seen;
  for (int k = 0; k < 100; ++k) {
    const auto frame = reader.Next();
    if (!frame) {
      seen.push_back("(waits)");
      break;
    }
    if (frame->status == Frame::Status::End) break;
    seen.push_back(frame->status == Frame::Status::Message ? frame->body : "!" + frame->error);
  }
  return seen;
}

TEST(BaseProtocol, MessagesReadBackInOrder) {
  EXPECT_EQ(Read(FrameOf("{\"a\":1}") + FrameOf("") + FrameOf("{\"\xc3\xa9\":2}")),
            (std::vector<std::string>{"{\"a\":1}", "", "{\"\xc3\xa9\":2}"}));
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
  for (const auto& c : cases) EXPECT_EQ(Read(c.text), (std::vector<std::string>{c.body})) << c.text;
}

// A broken message is told once, with what broke it; the message after it
// is read (the editors' libraries pass over a broken header the same way).
TEST(BaseProtocol, BrokenMessagesArePassedOver) {
  const std::string next = FrameOf("{\"next\":1}");
  const std::string long_line(2000, 'x');
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {"Content-Type: x\r\n\r\n{}", "no Content-Length"},
      {"Content-Length: two\r\n\r\n{}", "no number"},
      {"Content-Length: -2\r\n\r\n{}", "no number"},
      {"Content-Length: 99999999999999\r\n\r\n{}", "MiB allowed"},  // more than a message may hold
      {"no colon here\r\n\r\n", "no ':'"},
      {long_line + "\r\n\r\n", "too long"},
      {"Content-Length: 2\r\n" + long_line + "\r\n\r\n{}", "too long"},
      {"Content-Length: x\r\n\r\n{\"text\":\"Content-Length\"}", "no number"},  // the name inside the body
  };
  for (const auto& c : cases) {
    const std::vector<std::string> seen = Read(c.text + next);
    ASSERT_GE(seen.size(), 2u) << c.text;
    EXPECT_EQ(seen.front().substr(0, 1), "!") << c.text;
    EXPECT_NE(seen.front().find(c.why), std::string::npos) << c.text << ": " << seen.front();
    EXPECT_EQ(seen.back(), "{\"next\":1}") << c.text;
  }
  // The input ends inside a message: told, then the end.
  for (const char* text : {"Content-Length: 10\r\n\r\n{}", "Content-Length: 2\r\n", "Content-Length: 2"}) {
    const std::vector<std::string> seen = Read(text);
    ASSERT_EQ(seen.size(), 1u) << text;
    EXPECT_NE(seen.front().find("the input ended inside"), std::string::npos) << text;
  }
  // Broken to the end: nothing more, then the end.
  EXPECT_EQ(Read("Content-Type: x\r\n\r\n{} and no header after it"),
            (std::vector<std::string>{"!a message has no Content-Length"}));
}

// Bytes fed as they arrive, one at a time: each message comes out once it
// is whole, a broken one is passed over the same way, and a header line
// that never ends is found too long without waiting for its end.
TEST(BaseProtocol, ReaderTakesBytesAsTheyArrive) {
  const std::string stream = "Content-Length: 7\r\n\r\n{\"a\":1}\r\nContent-Type: x\r\n\r\n{}Content-Length: 2\n\n{}" +
                             FrameOf("{\"b\":2}");
  FrameReader reader;
  std::vector<std::string> seen;
  for (const char c : stream) {
    reader.Feed(std::string(1, c));
    while (const auto frame = reader.Next()) {
      ASSERT_NE(frame->status, Frame::Status::End);
      seen.push_back(frame->status == Frame::Status::Message ? frame->body : "!");
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"{\"a\":1}", "!", "{}", "{\"b\":2}"}));
  reader.End();
  EXPECT_EQ(reader.Next()->status, Frame::Status::End);

  FrameReader endless;
  endless.Feed(std::string(5000, 'x'));
  const auto frame = endless.Next();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->status, Frame::Status::Broken);
  EXPECT_FALSE(endless.Next());  // waits for a header
}

}  // namespace
}  // namespace pram
