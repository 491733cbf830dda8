// The variables pane's references: each scope and each value that has
// parts (an array's elements, a record's fields, a private variable's copy
// on each processor) gets a number while the machine is stopped; the
// numbers are given up when it runs again. Values are read through the
// debugger's designators, in the program's terms.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "debug/designators.h"
#include "format/json.h"

namespace pram::dap {

class Variables {
 public:
  // Forgets every reference (the machine moved).
  void Reset() { nodes_.clear(); }

  // A scope of the given variables; its reference.
  int AddScope(std::vector<Designated> members);
  // The reference of a value's parts; 0 when it has none. copy: one
  // processor's copy (an index into d.copies), or -1 for the value as a
  // whole (every processor's copy of a private one).
  int PartsOf(const Designated& d, int copy);

  // The variables request's answer for a reference (start and count as
  // the client pages them); null when the reference is unknown.
  Json Children(int reference, const Designators& names, int start, int count);

  // The designator of a reference's child of that name (its evaluateName).
  std::optional<std::string> EvaluateName(int reference, const std::string& name, const Designators& names);

  // The value and the reference of d as a whole, as a child or an evaluate
  // result shows it: a private value's copies grouped by processor.
  Json Shown(const Designated& d, const Designators& names);

 private:
  struct Node {
    bool scope = false;
    std::vector<Designated> members;  // a scope's
    Designated value;                 // a value's
    int copy = -1;
  };
  Json Child(const std::string& name, const Designated& d, int copy, const Designators& names);

  std::vector<Node> nodes_;
};

// The part of a designated value: element k of an array, or a record's field.
Designated Part(const Designated& d, int copy, uint32_t type, uint32_t offset, const std::string& name);

}  // namespace pram::dap
