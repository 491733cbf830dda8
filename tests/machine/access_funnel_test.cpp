// The data-memory access funnel: every read and write an instruction makes
// reaches the access observer, attributed to the processor whose operation
// made it, with the word's old and new value for a write.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "machine/instruction_table.h"
#include "support/recording_io.h"

namespace pram {
namespace {

using testing::MachineFixture;

constexpr int64_t Op(Opcode opcode) { return static_cast<int64_t>(opcode); }

struct Access {
  char kind;  // 'R' or 'W'
  int processor;
  Word address;
  Word old_value, new_value;
  bool operator==(const Access&) const = default;
  friend void PrintTo(const Access& a, std::ostream* os) {
    *os << a.kind << " p" << a.processor << " @" << a.address << " " << a.old_value << "->" << a.new_value;
  }
};

class RecordingObserver : public AccessObserver {
 public:
  std::vector<Access> accesses;
  void Read(int processor, Word address) override {
    accesses.push_back({'R', processor, address, 0, 0});
  }
  void Write(int processor, Word address, Word old_value, Word new_value) override {
    accesses.push_back({'W', processor, address, old_value, new_value});
  }
  std::vector<Access> Writes() const {
    std::vector<Access> writes;
    for (const Access& a : accesses) {
      if (a.kind == 'W') writes.push_back(a);
    }
    return writes;
  }
};

TEST(AccessFunnel, WritesArriveWithTheirProcessorAndValues) {
  struct Case {
    const char* name;
    std::vector<int> active;
    std::vector<int64_t> code;
    std::vector<Access> writes;  // in the order they happen
  };
  // Processor k's region starts at 100 + 508k; control S is 12.
  const Case cases[] = {
      {"CONSTANT on the control processor", {}, {Op(Opcode::CONSTANT), 7}, {{'W', kControl, 13, 0, 7}}},
      {"CONSTANT on two processors",
       {0, 3},
       {Op(Opcode::CONSTANT), 7},
       {{'W', 0, 101, 0, 7}, {'W', 3, 100 + 3 * 508 + 1, 0, 7}}},
      {"PUSHPATTERN pushes on the control stack", {1}, {Op(Opcode::PUSHPATTERN)}, {{'W', kControl, 13, 0, 2}}},
      {"PUSHNAME walks the active processors",
       {2, 5},
       {Op(Opcode::PUSHNAME), 9},
       {{'W', 2, 100 + 2 * 508 + 1, 0, 2}, {'W', 5, 100 + 5 * 508 + 1, 0, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MachineFixture f;
    f.m.active_pattern = 0;
    for (int k : c.active) f.m.active_pattern |= Word{1} << k;
    f.m.RebuildActiveList();
    Word a = 0;
    for (int64_t w : c.code) f.m.code[a++] = AsWord(w);
    RecordingObserver observer;
    f.m.access_observer = &observer;
    Step(f.m);
    EXPECT_EQ(observer.Writes(), c.writes);
  }
}

// SIMPLEASSIGN on processors 3 and 7 into one shared word: both writes are
// seen, each with the value it replaced; the reads are their own.
TEST(AccessFunnel, SharedWriteAndReadsOfEachProcessor) {
  MachineFixture f;
  f.Activate({3, 7});
  f.PushAll(3, {120, 31});
  f.PushAll(7, {120, 44});
  f.m.data[120] = 5;
  f.Code({Op(Opcode::SIMPLEASSIGN)});
  RecordingObserver observer;
  f.m.access_observer = &observer;
  Step(f.m);
  const Word s3 = 100 + 3 * 508 + 2;
  const Word s7 = 100 + 7 * 508 + 2;
  const std::vector<Access> expected = {
      {'R', 3, s3, 0, 0},      {'R', 3, s3 - 1, 0, 0},  {'W', 3, 120, 5, 31},
      {'R', 7, s7, 0, 0},      {'R', 7, s7 - 1, 0, 0},  {'W', 7, 120, 31, 44},
  };
  EXPECT_EQ(observer.accesses, expected);
}

// The I/O instructions read and write through the funnel too, on the
// control processor even inside a region.
TEST(AccessFunnel, ReadintAndWriteintGoThroughTheAccessors) {
  MachineFixture f;
  f.Activate({0});
  f.PushAll(kControl, {40});
  f.io.data.push_back({DataReadStatus::Value, 9});
  f.Code({Op(Opcode::READINT)});
  RecordingObserver observer;
  f.m.access_observer = &observer;
  Step(f.m);
  EXPECT_EQ(observer.accesses, (std::vector<Access>{{'R', kControl, 13, 0, 0}, {'W', kControl, 40, 0, 9}}));
  EXPECT_EQ(f.m.reads_past_end, 0u);

  f.PushAll(kControl, {41});
  f.Code({Op(Opcode::READINT)});
  observer.accesses.clear();
  Step(f.m);  // no more data: 0 is stored and the read past the end counted
  EXPECT_EQ(observer.Writes(), (std::vector<Access>{{'W', kControl, 41, 0, 0}}));
  EXPECT_EQ(f.m.reads_past_end, 1u);

  f.Code({Op(Opcode::WRITEINT)});
  f.PushAll(kControl, {-5});
  observer.accesses.clear();
  Step(f.m);
  EXPECT_EQ(observer.accesses, (std::vector<Access>{{'R', kControl, 13, 0, 0}}));
  EXPECT_EQ(f.io.text, "-5");
}

}  // namespace
}  // namespace pram
