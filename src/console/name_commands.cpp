// The program's variables by name, where pramc's map names them: PRINT,
// and the designator forms of WATCH, UNWATCH and MEM. Names are looked up
// at P, in its scope, with the frames as they stand.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "console/command_groups.h"
#include "format/number_syntax.h"
#include "tools/text.h"

namespace pram {

namespace {

// Every command here turns typed text into addresses in two stages: an optional "@ processor" is
// split off the end, then the rest is resolved at the machine's current P. Whichever stage fails
// has already written its line, so callers just return. WATCH also records the words it chose in
// debugger.named_watches, keyed by the designator as typed. A later UNWATCH of the same text
// releases those recorded words, even if the name would now resolve to others.
constexpr int kWordsPerLine = 5;

// The designator, or nothing after its one line of error.
std::optional<Designated> Resolve(Session& session, std::string_view text, std::optional<int> processor = {}) {
  const Designators names = session.debugger.Names();
  Resolution r = names.Resolve(text, session.machine.p, processor);
  if (!r.designated) {
    WriteLine(session, r.error);
    return std::nullopt;
  }
  // The move is needed: a member of a local is not moved from implicitly on return, so the
  // designator would be copied.
  return std::move(r.designated);
}

// The key of a WATCH by name: the designator upper-cased, and its processor.
std::string WatchKey(const TypedDesignator& typed) {
  // Case, outer blanks and the spelling of the number do not matter to the key: "lo @ 3" and "LO
  // @3" both give "LO @ 3".
  std::string key = UpperCase(TrimBlanks(typed.text));
  if (typed.processor) key += " @ " + std::to_string(*typed.processor);
  return key;
}

// "c[15] (word 50)", "c (words 35..66)", "lo on 32 processors (32 words)".
std::string WordsText(const Designated& d) {
  // Counts every copy: 32 copies of a two-word type make 64 words.
  const std::size_t words = d.copies.size() * d.type.size;
  if (d.per_processor) {
    const std::size_t n = d.copies.size();
    return d.name + " on " + std::to_string(n) + (n == 1 ? " processor (" : " processors (") +
           std::to_string(words) + (words == 1 ? " word)" : " words)");
  }
  // A variable that is not per processor is described by its first copy alone, so copies must not
  // be empty. The range is inclusive: 32 words from 35 end at 35 + 32 - 1 = 66.
  const Word first = d.copies.front().address;
  if (d.type.size == 1) return d.name + " (word " + std::to_string(first) + ")";
  return d.name + " (words " + std::to_string(first) + ".." + std::to_string(first + d.type.size - 1) + ")";
}

}  // namespace

std::optional<TypedDesignator> SplitProcessor(Session& session, const Arguments& arguments, std::string_view typed) {
  TypedDesignator result{typed, std::nullopt};
  // Without an '@' the whole text stays the designator and the processor stays unset.
  if (const std::size_t at = typed.rfind('@'); at != std::string_view::npos) {
    const auto number = ParseNumber(TrimBlanks(typed.substr(at + 1)));
    // Word compares as unsigned, so a negative number is refused by this same test as one past the
    // last processor.
    if (!number || *number >= static_cast<Word>(kElementalCount)) {
      WriteSyntaxError(session, arguments);
      return std::nullopt;
    }
    result.processor = static_cast<int>(*number);
    result.text = typed.substr(0, at);
  }
  // Catches blank text and a bare "@ 3", where there is a processor but no name to look up.
  if (TrimBlanks(result.text).empty()) {
    WriteSyntaxError(session, arguments);
    return std::nullopt;
  }
  return result;
}

std::optional<Designated> ResolveTyped(Session& session, const Arguments& arguments, std::string_view typed) {
  const auto split = SplitProcessor(session, arguments, typed);
  if (!split) return std::nullopt;
  return Resolve(session, split->text, split->processor);
}

bool NamesVariable(Session& session, const Arguments& arguments) {
  const std::string_view text = TrimBlanks(arguments.typed);
  // A leading letter or underscore marks a name; "120" stays an address. The cast matters because
  // isalpha is undefined for negative char values.
  if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text.front())) || text.front() == '_')) return false;
  return session.debugger.Names().Known(session.machine.p);
}

void PrintVariable(Session& session, const Arguments& arguments) {
  const auto d = ResolveTyped(session, arguments, arguments.typed);
  if (!d) return;
  WriteLine(session, GroupedValues(session.debugger.Names(), *d));
}

void WatchVariable(Session& session, const Arguments& arguments, bool watch) {
  Debugger& debugger = session.debugger;
  const auto typed = SplitProcessor(session, arguments, arguments.typed);
  if (!typed) return;
  const std::string key = WatchKey(*typed);
  const auto chosen = debugger.named_watches.find(key);
  // The record is tried before the name is resolved, so this form of UNWATCH works even where P
  // has left the variable's scope.
  if (!watch && chosen != debugger.named_watches.end()) {
    // the words the WATCH chose, on the processors active then
    bool changed = false;
    // Unwatch stands left of the ||, so it runs for each word; with changed first, the loop would
    // stop releasing after the first success.
    for (const Word a : chosen->second.words) changed = debugger.watchpoints.Unwatch(a, a) || changed;
    // Copied out first, since the erase destroys the entry that holds the text.
    const std::string text = chosen->second.text;
    debugger.named_watches.erase(chosen);
    debugger.WatchpointsChanged();
    WriteLine(session, (changed ? "Not watching " : "Was not watching ") + text + ".");
    return;
  }
  // Reached by each WATCH, and by an UNWATCH whose key has no record; the latter releases whatever
  // words the name means now.
  const auto d = Resolve(session, typed->text, typed->processor);
  if (!d) return;
  bool changed = false;
  // Creates the entry if the key is new, so it comes after the name has resolved: a failed lookup
  // leaves no empty record behind.
  Debugger::NamedWatch& named = debugger.named_watches[key];
  std::vector<Word>& recorded = named.words;
  if (watch) named.text = WordsText(*d);
  for (const NamedWord& word : d->Words()) {
    if (watch) {
      changed = debugger.watchpoints.Watch(word.address, word.address) || changed;
      // A repeated WATCH adds to the record without duplicates. If it chose words 50 and 51 before
      // and 51 and 52 now, UNWATCH will release 50, 51 and 52.
      if (std::find(recorded.begin(), recorded.end(), word.address) == recorded.end()) recorded.push_back(word.address);
    } else {
      changed = debugger.watchpoints.Unwatch(word.address, word.address) || changed;
    }
  }
  // Drops the entry that an UNWATCH without a record has just created. It leaves the reference
  // recorded dangling, so nothing below may use it.
  if (recorded.empty()) debugger.named_watches.erase(key);
  debugger.WatchpointsChanged();
  const char* verb = watch ? "Watching " : changed ? "Not watching " : "Was not watching ";
  WriteLine(session, verb + WordsText(*d) + ".");
}

// The header "c (words 35..66):", then each copy's words as MEM lists
// them, five a line; a private variable's lines begin with the processor.
void ShowVariableMemory(Session& session, const Arguments& arguments) {
  const auto d = ResolveTyped(session, arguments, arguments.typed);
  if (!d) return;
  Terminal& out = session.terminal;
  WriteLine(session, WordsText(*d) + ":");
  for (const Designated::Copy& copy : d->copies) {
    for (Word j = 0; j < d->type.size; ++j) {
      // Starts a line at words 0, 5, 10 and so on. The previous line is ended here and the last
      // one after the loop, so seven words give lines of five and two.
      if (j % kWordsPerLine == 0) {
        if (j > 0) out.LineEnd();
        if (d->per_processor) {
          if (j == 0) {
            out.Write("processor ");
            out.WriteNumber(copy.processor, 2);
            out.Write(":");
          } else {
            // Thirteen blanks, the width of "processor ", a two-column number and ":", keep
            // continuation lines aligned.
            out.Write("             ");
          }
        }
        out.WriteNumber(Signed(copy.address + j), 6);
        out.Write(": ");
      }
      out.WriteNumber(Signed(session.machine.data[copy.address + j]), 11);
      out.Write(" ");
    }
    out.LineEnd();
  }
}

}  // namespace pram
