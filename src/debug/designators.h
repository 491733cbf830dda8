// The program's variables by name, from the loaded source maps: which
// names are in scope at an address (the innermost procedure, block or
// region that holds it, then outwards, then the globals), where a
// designator such as c[a[i]], pts[2].x or a[2..9] lies on each processor
// (following the static chain from the processor's B, as the program
// does), and which variable a data word belongs to. The one place that
// reads designators; the console's commands and the browser's views use it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debug/source_map.h"
#include "format/source_map_file.h"
#include "machine/machine.h"
#include "platform/terminal.h"

namespace pram {

// One word of a variable, on one processor.
struct NamedWord {
  int processor;  // kControl for a shared word
  Word address;
  std::string name;  // "c[15]", "pts[2].x", "lo"
};

// A designator resolved at an address: its type and where its value starts
// for each processor that has its own.
struct Designated {
  std::string name;                 // in the program's spelling: "c[15]", "a[2..9]"
  const MapNames* names = nullptr;  // the types that type refers to
  MapType type;                     // a slice: an array of the slice's bounds
  // Private (or chosen through a private index): one copy per processor.
  bool per_processor = false;
  std::string variable;         // the variable it lies in
  uint32_t variable_type = 0;   // and the variable's type
  struct Copy {
    int processor;    // kControl when shared
    Word address;     // the value's first word, inside the data memory
    uint32_t offset;  // words from the variable's first word
  };
  std::vector<Copy> copies;

  // Every word of every copy with its name, copy by copy.
  std::vector<NamedWord> Words() const;
};

// The value when the designator is sound, else the one line that says why.
struct Resolution {
  std::optional<Designated> designated;
  std::string error;
};

class Designators {
 public:
  Designators(const SourceMap& map, const Machine& m) : map_(map), m_(m) {}

  // Whether a map tells of variables in scope at address at.
  bool Known(Word at) const;

  // The designator typed, at address at (P), with the machine's frames as
  // they are. processor: that elemental processor only (PRINT x @ k).
  Resolution Resolve(std::string_view text, Word at, std::optional<int> processor = std::nullopt) const;

  // Every variable in scope at at, innermost scope first (a name that an
  // inner one hides is left out).
  std::vector<Designated> InScope(Word at) const;

  // The name of the variable word address belongs to, seen from at: "c[15]",
  // or "" when it belongs to none in scope there.
  std::string NameOf(Word address, Word at) const;

  // The value of one copy in the program's terms: 735, true, 3 1 4,
  // (x: 1, y: 2), {1, 3, 5}.
  std::string ValueText(const Designated& d, const Designated::Copy& copy) const;
  // The members of a set of that type whose words start at address,
  // ascending: element e is bit e mod 32 of word e div 32. Words past the
  // data memory hold none.
  std::vector<uint32_t> SetMembers(const MapType& type, Word address) const;

  // "merge.pal:24" or "" (for messages about an address).
  std::string LineOf(Word at) const;

 private:
  struct Scope {
    const PlacedNames* placed;
    const MapScope* scope;
  };
  // The scopes that hold at, innermost (deepest level) first; outside
  // every map, the latest program's globals.
  std::vector<Scope> ScopesAt(Word at) const;
  // The processors whose frames a scope is seen from: the control
  // processor, or each active elemental processor.
  std::vector<int> Viewers(const std::vector<Scope>& scopes) const;
  const MapVariable* Find(const std::vector<Scope>& scopes, std::string_view name, const Scope** owner) const;
  // The constant a name is, where no variable of an inner scope hides it.
  const MapConstant* FindConstant(const std::vector<Scope>& scopes, std::string_view name) const;
  // The first word of variable v of scope owner, seen by processor k at
  // scopes (the innermost first); nothing when a link leaves the memory.
  std::optional<Word> VariableAddress(const std::vector<Scope>& scopes, const Scope& owner,
                                      const MapVariable& v, int k) const;
  std::string ValueOf(const MapNames& names, const MapType& type, Word address, bool nested) const;

  class Parser;

  const SourceMap& map_;
  const Machine& m_;
};

// The reports' form of a word or an address a map may name: "c[15] (word
// 50)" or "merge.pal:24 (P 214)" where name is known, else bare and the
// number: "word 50", "P 214".
void WriteNamed(Terminal& out, std::string_view name, std::string_view kind, Word number, std::string_view bare);

// "lo: 0-7 = 0, 8 = 3, 9-15 = 5": processors in order, neighbours with the
// same value in one group.
std::string GroupedValues(const Designators& designators, const Designated& d);

}  // namespace pram
