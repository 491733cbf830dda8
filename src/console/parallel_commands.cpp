// MODEL, PROFILE and STATS: the access model the runs are checked against,
// the activity profile of the run since PROGRAM (at the console or into an
// SVG or CSV file) and the summary of that run.
#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <numeric>
#include <string>
#include <vector>

#include "console/command_groups.h"
#include "debug/profile.h"
#include "format/number_syntax.h"
#include "machine/instruction_table.h"
#include "platform/host_files.h"
#include "tools/text.h"

namespace pram {

namespace {

// The blank-separated words of an argument text.
std::vector<std::string_view> Words(std::string_view text) {
  // The words are views into text and are valid only as long as its characters are. Runs of blanks
  // count as one separator, and a blank text gives an empty list.
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    // find gives npos for the last word, and min turns that into the end of the text.
    const std::size_t end = std::min(text.find(' ', start), text.size());
    words.push_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

void WriteNumberLine(Session& session, std::string_view label, uint64_t value) {
  session.terminal.Write(label);
  WriteLine(session, std::to_string(value));
}

ComplexFigures Figures(const Machine& m) { return {m.max_processor, m.seq_time, m.par_time}; }

bool EndsWith(std::string_view text, std::string_view end) {
  // The strict comparison asks for at least one character before the ending, so ".SVG" alone is
  // not taken as a file name.
  return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

std::string_view ClassName(InstructionClass kind) {
  switch (kind) {
    case InstructionClass::Data: return "data";
    case InstructionClass::CallReturn: return "call and return";
    case InstructionClass::Machine: return "machine";
    case InstructionClass::NoEffect: return "no effect";
  }
  return "";
}

// "P 16 word 3 processors 0 and 1"
std::string Place(const Breach& b) {
  return "P " + std::to_string(b.p) + " word " + std::to_string(b.word) + " processors " +
         std::to_string(b.first) + " and " + std::to_string(b.second);
}

void WriteBreaches(Session& session, const RunStatistics& stats) {
  Terminal& out = session.terminal;
  out.Write("Model breaches : ");
  // No checked steps is kept apart from no breaches: a count of zero says something only if steps
  // were checked. The reason given depends on the model chosen now, which may differ from the one
  // in force during the run.
  if (stats.checked_steps == 0) {
    WriteLine(session, session.access_model.Model() == AccessModel::Off
                           ? "none counted (MODEL is OFF)"
                           : "none counted (no step ran under the MODEL since PROGRAM)");
    return;
  }
  if (stats.Breaches() == 0) {
    WriteLine(session, "none in " + std::to_string(stats.checked_steps) + " checked steps");
    return;
  }
  WriteLine(session, std::to_string(stats.Breaches()));
  // Totals per kind come first, leaving out kinds with no breach; the recorded places follow.
  for (int kind = 0; kind < kBreachKinds; ++kind) {
    const uint64_t count = stats.breaches[static_cast<std::size_t>(kind)];
    if (count == 0) continue;
    out.Write("  ");
    out.Write(BreachKindName(static_cast<BreachKind>(kind)));
    out.Write(" : ");
    WriteLine(session, std::to_string(count));
  }
  // first_breaches and place_counts run in parallel, and only their first breach_places entries
  // are filled. The total above can exceed the places listed, as one place may count several
  // times.
  for (int i = 0; i < stats.breach_places; ++i) {
    const Breach& b = stats.first_breaches[static_cast<std::size_t>(i)];
    const uint64_t times = stats.place_counts[static_cast<std::size_t>(i)];
    // The blanks match the 11 columns of "  first at ", so the places line up.
    out.Write(i == 0 ? "  first at " : "           ");
    out.Write(Place(b));
    out.Write(" (");
    out.Write(BreachKindName(b.kind));
    if (times > 1) out.Write(", " + std::to_string(times) + " times");
    WriteLine(session, ")");
  }
}

// ARBITRARY's seed: a decimal number below 2^32.
std::optional<uint32_t> ParseSeed(std::string_view text) { return ParseDecimal<uint32_t>(text); }

}  // namespace

void ChooseModel(Session& session, const Arguments& arguments) {
  AccessModelChecker& checker = session.access_model;
  const std::vector<std::string_view> words = Words(arguments.text);
  if (words.empty()) {
    session.terminal.Write("Access model : ");
    session.terminal.Write(ModelName(checker.Model()));
    if (checker.Model() == AccessModel::Off) {
      WriteLine(session, " (priority CRCW: of two writers the higher processor's value stays).");
    } else if (checker.Model() == AccessModel::Arbitrary) {
      WriteLine(session, " seed " + std::to_string(checker.Seed()) +
                             " (of two writers of different values a random one's value stays).");
    } else {
      WriteLine(session, checker.CountOnly() ? " COUNT (breaches are counted, runs go on)."
                                             : " (a breach stops the run).");
    }
    return;
  }
  // An unknown name leaves model empty. That compares unequal to Arbitrary, so it passes this
  // branch and is refused by the !model test further down.
  const auto model = ModelNamed(words[0]);
  if (model == AccessModel::Arbitrary) {
    // ARBITRARY alone takes seed 1, and "ARBITRARY 7" takes 7. Three or more words also yield seed
    // 1 here, which is why the next test looks at the number of words again.
    const auto seed = words.size() == 2 ? ParseSeed(words[1]) : std::optional<uint32_t>(1);
    if (!seed || words.size() > 2) {
      WriteSyntaxError(session, arguments);
      return;
    }
    checker.SetSeed(*seed);
    // The second word of ARBITRARY is a seed, so it has no COUNT form and passes false.
    checker.SetModel(*model, false);
    session.AccessChecksChanged();
    return;
  }
  const bool count = words.size() == 2 && words[1] == "COUNT";
  // !model comes first, so *model is read only when it holds a value. A second word other than
  // COUNT is refused, and so is "OFF COUNT", since with the model off there is nothing to count.
  if (!model || words.size() > 2 || (words.size() == 2 && !count) || (count && *model == AccessModel::Off)) {
    WriteSyntaxError(session, arguments);
    return;
  }
  checker.SetModel(*model, count);
  // The session is told after the checker has its new settings, here as in the ARBITRARY branch
  // and in STATS ON and OFF.
  session.AccessChecksChanged();
}

void ShowProfile(Session& session, const Arguments& arguments) {
  const Machine& m = session.machine;
  const std::string_view name = TrimBlanks(arguments.text);
  if (name.empty()) {
    for (const std::string& line : ConsoleProfile(m.assignment_log, Figures(m))) WriteLine(session, line);
    // Breaches are added only after a run with checked steps, so an unchecked profile ends without
    // the "none counted" line that STATS would show.
    if (m.run_statistics.checked_steps > 0) {
      session.terminal.LineEnd();
      WriteBreaches(session, m.run_statistics);
    }
    return;
  }
  // The ending is tested on the upper-cased text, so "run.svg" matches, while the file is written
  // under the name as typed.
  const bool svg = EndsWith(name, ".SVG");
  if (!svg && !EndsWith(name, ".CSV")) {
    WriteSyntaxError(session, arguments);
    return;
  }
  const std::string host(TrimBlanks(arguments.typed));
  const std::string text = svg ? ProfileSvg(m.assignment_log, Figures(m)) : ProfileCsv(m.assignment_log);
  // Unlike SAVE, which appends to a file it finds, this does not look for an existing one first.
  if (!ReplaceFile(host, text)) {
    WriteLine(session, "Error. File not Saved.");
    return;
  }
  session.terminal.Write("Profile written to ");
  session.terminal.Write(host);
  WriteLine(session, ".");
}

void ShowStatistics(Session& session, const Arguments& arguments) {
  AccessModelChecker& checker = session.access_model;
  const std::vector<std::string_view> words = Words(arguments.text);
  // ON and OFF only switch the recording of stack depths and print nothing; the figures are shown
  // by STATS without a word.
  if (words.size() == 1 && (words[0] == "ON" || words[0] == "OFF")) {
    checker.SetRecordStacks(words[0] == "ON");
    session.AccessChecksChanged();
    return;
  }
  if (!words.empty()) {
    WriteSyntaxError(session, arguments);
    return;
  }
  const Machine& m = session.machine;
  const RunStatistics& stats = m.run_statistics;
  WriteNumberLine(session, "Steps executed : ", stats.Steps());

  // One total for each of the four classes that ClassName names. The class value is the index, so
  // a fifth class would need a larger array as well as a name.
  std::array<uint64_t, 4> per_class{};
  for (int op = 0; op <= kHighestOpcode; ++op) {
    per_class[static_cast<std::size_t>(Info(op).kind)] += stats.executed[static_cast<std::size_t>(op)];
  }
  session.terminal.Write("Steps per class :");
  for (std::size_t k = 0; k < per_class.size(); ++k) {
    session.terminal.Write(k == 0 ? " " : ", ");
    session.terminal.Write(ClassName(static_cast<InstructionClass>(k)));
    session.terminal.Write(" ");
    session.terminal.Write(std::to_string(per_class[k]));
  }
  session.terminal.LineEnd();

  // The five most frequent, ties in opcode order.
  std::array<int, kHighestOpcode + 1> order{};
  // order holds opcodes, sorted by their counts. If opcodes 0, 1 and 2 ran 4, 9 and 4 times, the
  // result starts 1, 0, 2: the stable sort keeps 0 ahead of 2.
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return stats.executed[static_cast<std::size_t>(a)] > stats.executed[static_cast<std::size_t>(b)];
  });
  session.terminal.Write("Most frequent :");
  for (int i = 0; i < 5; ++i) {
    const uint64_t count = stats.executed[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
    // The counts fall from here on, so the first zero means that no later opcode ran either.
    if (count == 0) break;
    session.terminal.Write(i == 0 ? " " : ", ");
    session.terminal.Write(Info(order[static_cast<std::size_t>(i)]).mnemonic);
    session.terminal.Write(" ");
    session.terminal.Write(std::to_string(count));
  }
  if (stats.Steps() == 0) session.terminal.Write(" none");
  session.terminal.LineEnd();

  // Both ends belong to the stack: a base of 100 and a high end of 199 give 100 words. The result
  // can be zero or negative, which the max below shows as 0.
  const int32_t control_room = m.control_stack_high - stats.control_base + 1;
  // Without observation the peaks mean nothing once steps have run. Before the first step this
  // branch is passed over, and the starting values are shown.
  if (!stats.stacks_observed && stats.Steps() > 0) {
    WriteLine(session, "Stack peak depths : not recorded (STATS ON, or a MODEL, records them in the next run)");
  } else {
    session.terminal.Write("Control stack peak depth : ");
    // The peak is kept as a stack position, not a depth, so the base is taken off: a peak of 112
    // over a base of 100 is a depth of 12.
    session.terminal.Write(std::to_string(stats.peak_control_s - stats.control_base));
    if (m.control_stack_size > 0) {  // PROGRAM has laid the stacks out
      session.terminal.Write(" of ");
      session.terminal.Write(std::to_string(std::max(control_room, 0)));
      session.terminal.Write(" words");
    }
    session.terminal.LineEnd();
    session.terminal.Write("Elemental stack peak depth : ");
    // A negative depth marks a value that was never recorded. This can differ from the control
    // stack's case, so it has its own message.
    if (stats.peak_elemental_depth < 0) {
      WriteLine(session, "not recorded (STATS ON, or a MODEL, records it in the next run)");
    } else {
      session.terminal.Write(std::to_string(stats.peak_elemental_depth));
      session.terminal.Write(" of ");
      session.terminal.Write(std::to_string(m.elemental_stack_size));
      WriteLine(session, " words");
    }
  }
  WriteBreaches(session, stats);
}

}  // namespace pram
