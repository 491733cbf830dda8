// A fake of the console for machine unit tests: records what the machine
// writes (attributes as markers), serves scripted data integers and counts
// the displays it asks for.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace pram::testing {

class RecordingIo : public MachineIo {
 public:
  std::string text;                 // everything written; "<H>", "<N>", "<IO>" mark attributes
  std::vector<int> shown;           // processors whose line was shown
  int trace_pages = 0;
  int keyboard_lines = 0;
  std::deque<DataRead> data;        // what READINT reads next; End when empty
  bool record_attributes = false;
  std::function<void()> after_write;  // called after each Write and WriteNumber, if set

  void Write(std::string_view t) override {
    text.append(t);
    if (after_write) after_write();
  }
  void WriteNumber(int32_t value, int width) override {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) text.append(width - digits.size(), ' ');
    text.append(digits);
    if (after_write) after_write();
  }
  void LineEnd() override { text.append("\r\n"); }
  void SetAttribute(Attribute a) override {
    if (!record_attributes) return;
    text.append(a == Attribute::High ? "<H>" : a == Attribute::Normal ? "<N>" : "<IO>");
  }
  void ShowProcessor(int k) override { shown.push_back(k); }
  void ShowTracePage() override { ++trace_pages; }
  DataRead ReadDataInteger() override {
    if (data.empty()) return {DataReadStatus::End, 0};
    DataRead next = data.front();
    data.pop_front();
    return next;
  }
  void ReadKeyboardLine() override { ++keyboard_lines; }
};

// A machine with a recording console, set up as after PROGRAM 10, 2, 30, d:
// control stack 0..99, elemental regions of 508 words from 100.
struct MachineFixture {
  RecordingIo io;
  Machine m{io};

  MachineFixture() {
    m.Reset();
    m.control_stack_size = 100;
    m.control_stack_low = 0;
    m.control_stack_high = 99;
    m.elemental_area = 16282;
    m.elemental_stack_size = 508;
    for (int k = 0; k < kElementalCount; ++k) {
      m.Proc(k).number = static_cast<int16_t>(k);
      m.Proc(k).n = static_cast<Word>(k);
      m.Proc(k).b = 0;
      m.Proc(k).stack_base = m.Proc(k).s = static_cast<Word>(100 + 508 * k);
    }
    m.Proc(kControl).s = 12;
  }

  // Makes exactly the given processors active.
  void Activate(std::initializer_list<int> processors) {
    m.active_pattern = 0;
    for (int k : processors) m.active_pattern |= Word{1} << k;
    m.RebuildActiveList();
  }
  // Places code words at address (default 0) and sets P there.
  void Code(std::initializer_list<int64_t> words, Word address = 0) {
    Word a = address;
    for (int64_t w : words) m.code[a++] = AsWord(w);
    m.p = address;
  }
  // Pushes values (deepest first) onto processor k's stack.
  void PushAll(int k, std::initializer_list<int64_t> values) {
    for (int64_t v : values) m.Push(k, AsWord(v));
  }
  int32_t TopOf(int k) { return Signed(m.data[m.Proc(k).s]); }
};

}  // namespace pram::testing
