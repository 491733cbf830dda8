// What the STATS command summarises about the run since PROGRAM. Every
// run keeps the steps per opcode (an increment per step in Step, a count
// per block entry in the fast loop). What costs a look after every step
// (the stacks' peak depths, the breaches of an access model) is filled in
// by the checks above the machine, only in runs they observe (STATS ON, a
// MODEL). PROGRAM resets it all.
#pragma once

#include <array>
#include <cstdint>

namespace pram {

// How two processors broke an access model in one step.
enum class BreachKind : uint8_t {
  Read,   // two read one word (EREW)
  Write,  // two wrote one word (EREW, CREW)
  Value,  // two wrote different values to one word (COMMON)
};
constexpr int kBreachKinds = 3;

struct Breach {
  uint32_t p = 0;     // the instruction's address
  uint32_t word = 0;  // the data word
  int8_t first = 0;   // the two processors, first < second
  int8_t second = 0;
  BreachKind kind = BreachKind::Read;
};

struct RunStatistics {
  static constexpr int kOpcodes = 64;
  static constexpr int kBreachPlaces = 5;  // first breaches kept with their place

  std::array<uint64_t, kOpcodes> executed{};  // steps per opcode (a refused word is none)
  int32_t control_base = 0;  // the control processor's S when PROGRAM laid the stacks out
  // After observed steps only (stacks_observed): the control processor's
  // highest S, and the highest S - StackBase of an active elemental
  // processor (-1 while none was observed).
  bool stacks_observed = false;
  int32_t peak_control_s = 0;
  int32_t peak_elemental_depth = -1;

  uint64_t checked_steps = 0;  // steps checked against an access model
  std::array<uint64_t, kBreachKinds> breaches{};  // per BreachKind
  // The first places (instruction, word, kind) that broke the model, each
  // with the times it did.
  std::array<Breach, kBreachPlaces> first_breaches{};
  std::array<uint64_t, kBreachPlaces> place_counts{};
  int breach_places = 0;  // entries of first_breaches in use

  void Reset(int32_t control_s) {
    *this = RunStatistics{};
    control_base = peak_control_s = control_s;
  }

  uint64_t Steps() const {
    uint64_t total = 0;
    for (uint64_t c : executed) total += c;
    return total;
  }

  uint64_t Breaches() const { return breaches[0] + breaches[1] + breaches[2]; }

  void CountBreach(const Breach& breach) {
    ++breaches[static_cast<std::size_t>(breach.kind)];
    for (int i = 0; i < breach_places; ++i) {
      const Breach& known = first_breaches[static_cast<std::size_t>(i)];
      if (known.p == breach.p && known.word == breach.word && known.kind == breach.kind) {
        ++place_counts[static_cast<std::size_t>(i)];
        return;
      }
    }
    if (breach_places == kBreachPlaces) return;
    first_breaches[static_cast<std::size_t>(breach_places)] = breach;
    place_counts[static_cast<std::size_t>(breach_places++)] = 1;
  }
};

}  // namespace pram
