/*
 * Turns designated values into the tree of numbered references that a client unfolds level by
 * level. AddScope and PartsOf append a node and return its position plus one, which leaves 0 to
 * mean no parts. Children looks a number up and builds one level, where Child and Shown give each
 * child with parts a node of its own. Asking twice for the same level therefore gives new numbers,
 * and the old ones stay good until Reset.
 */
#include "dap/adapter_variables.h"

namespace pram::dap {

namespace {

bool HasParts(const MapType& type) {
  return type.kind == MapType::Array || type.kind == MapType::Record || type.kind == MapType::Set;
}

// "[7]", built by appending: GCC 12 warns falsely about "[" + text (-Wrestrict).
std::string Index(int64_t i) {
  std::string text = "[";
  text += std::to_string(i);
  text += ']';
  return text;
}

}  // namespace

// Narrows the value to one copy: the result has a single entry in copies, so callers pass copy 0
// for it from then on. A part at offset 6 of a copy at address 100 gets address 106.
Designated Part(const Designated& d, int copy, uint32_t type, uint32_t offset, const std::string& name) {
  Designated part = d;
  part.name = name;
  part.type = d.names->types[type];
  const Designated::Copy& whole = d.copies[static_cast<std::size_t>(copy)];
  part.copies = {{whole.processor, whole.address + offset, whole.offset + offset}};
  part.per_processor = false;
  return part;
}

int Variables::AddScope(std::vector<Designated> members) {
  Node node;
  node.scope = true;
  node.members = std::move(members);
  nodes_.push_back(std::move(node));
  return static_cast<int>(nodes_.size());
}

int Variables::PartsOf(const Designated& d, int copy) {
  if (d.copies.empty()) return 0;
  // A private value seen as a whole unfolds into its copies first, even when it is a plain number;
  // with one copy that level is left out.
  const bool copies = copy < 0 && d.per_processor && d.copies.size() > 1;
  if (!copies && !HasParts(d.type)) return 0;
  Node node;
  node.value = d;
  // A negative copy in a node means a list by processor, so a whole value that unfolds straight
  // into its parts is stored as copy 0.
  node.copy = copy < 0 && !copies ? 0 : copy;
  nodes_.push_back(std::move(node));
  return static_cast<int>(nodes_.size());
}

Json Variables::Child(const std::string& name, const Designated& d, int copy, const Designators& names) {
  Json child = {{"name", name}};
  if (copy < 0) {
    const Json shown = Shown(d, names);
    child["value"] = shown["value"];
    child["variablesReference"] = shown["variablesReference"];
  } else {
    child["value"] = names.ValueText(d, d.copies[static_cast<std::size_t>(copy)]);
    child["variablesReference"] = PartsOf(d, copy);
  }
  // The bare name would stand for every processor's copy, so one copy is named with its processor,
  // as in "x @ 3".
  child["evaluateName"] = d.per_processor && copy >= 0
                              ? d.name + " @ " + std::to_string(d.copies[static_cast<std::size_t>(copy)].processor)
                              : d.name;
  // Given only when the reference unfolds into elements; a list of processors has another length.
  if (d.type.kind == MapType::Array && (copy >= 0 || !d.per_processor || d.copies.size() == 1)) {
    // Bounds -2 and 3 give 6 elements. The subtraction is done in 64 bits, so wide bounds do not
    // overflow.
    child["indexedVariables"] = static_cast<int64_t>(d.type.high) - d.type.low + 1;
  }
  return child;
}

Json Variables::Shown(const Designated& d, const Designators& names) {
  if (d.copies.empty()) return {{"value", ""}, {"variablesReference", 0}};
  if (d.per_processor && d.copies.size() > 1) {
    // "0-7 = 0, 8 = 3": the console's grouping, without the name.
    std::string grouped = GroupedValues(names, d);
    const std::size_t colon = grouped.find(": ");
    if (colon != std::string::npos) grouped.erase(0, colon + 2);
    return {{"value", grouped}, {"variablesReference", PartsOf(d, -1)}};
  }
  return {{"value", names.ValueText(d, d.copies.front())}, {"variablesReference", PartsOf(d, 0)}};
}

std::optional<std::string> Variables::EvaluateName(int reference, const std::string& name, const Designators& names) {
  // Start 0 and count 0 ask for all children. Building them adds nodes, as any call of Children
  // does.
  const Json children = Children(reference, names, 0, 0);
  if (!children.is_array()) return std::nullopt;
  for (const Json& child : children) {
    // A set's members carry no evaluateName, so for them the name itself comes back.
    if (child.value("name", "") == name) return child.value("evaluateName", name);
  }
  return std::nullopt;
}

Json Variables::Children(int reference, const Designators& names, int start, int count) {
  if (reference <= 0 || static_cast<std::size_t>(reference) > nodes_.size()) return nullptr;
  // A copy: the node may move as children add nodes.
  const Node node = nodes_[static_cast<std::size_t>(reference - 1)];
  Json list = Json::array();
  // A count of 0 or less sets no upper end; start 2 with count 3 takes positions 2, 3 and 4.
  auto wanted = [&](int k) { return k >= start && (count <= 0 || k < start + count); };
  if (node.scope) {
    for (std::size_t k = 0; k < node.members.size(); ++k) {
      if (wanted(static_cast<int>(k))) list.push_back(Child(node.members[k].name, node.members[k], -1, names));
    }
    return list;
  }
  const Designated& d = node.value;
  if (node.copy < 0) {
    // One child for each processor's copy.
    for (std::size_t k = 0; k < d.copies.size(); ++k) {
      if (wanted(static_cast<int>(k))) {
        list.push_back(Child("processor " + std::to_string(d.copies[k].processor), d, static_cast<int>(k), names));
      }
    }
    return list;
  }
  const MapType& type = d.type;
  if (type.kind == MapType::Array) {
    const MapType& element = d.names->types[type.element];
    for (int64_t i = type.low; i <= type.high; ++i) {
      // Paging and offsets count from 0 whatever the lower bound: with low 5, element 7 is at
      // position 2, two element sizes in.
      const int k = static_cast<int>(i - type.low);
      if (!wanted(k)) continue;
      const std::string name = d.name + Index(i);
      Designated part = Part(d, node.copy, type.element, static_cast<uint32_t>(k) * element.size, name);
      Json child = Child(Index(i), part, 0, names);
      // Part has cleared per_processor, so Child leaves the processor out and it is put back here.
      if (d.per_processor) child["evaluateName"] = name + " @ " + std::to_string(part.copies.front().processor);
      list.push_back(std::move(child));
    }
  } else if (type.kind == MapType::Set) {
    // The members, ascending.
    const Designated::Copy& whole = d.copies[static_cast<std::size_t>(node.copy)];
    // The position in the listing, not the member: a set of 3 and 8 shows [0] = 3 and [1] = 8.
    int k = 0;
    for (const uint32_t e : names.SetMembers(type, whole.address)) {
      if (wanted(k)) list.push_back({{"name", Index(k)}, {"value", std::to_string(e)}, {"variablesReference", 0}});
      ++k;
    }
  } else if (type.kind == MapType::Record) {
    for (std::size_t k = 0; k < type.fields.size(); ++k) {
      if (!wanted(static_cast<int>(k))) continue;
      const MapType::Field& field = type.fields[k];
      Designated part = Part(d, node.copy, field.type, field.offset, d.name + "." + field.name);
      Json child = Child(field.name, part, 0, names);
      // As with array elements, the processor is added again after Part has dropped it.
      if (d.per_processor) child["evaluateName"] = part.name + " @ " + std::to_string(part.copies.front().processor);
      list.push_back(std::move(child));
    }
  }
  return list;
}

}  // namespace pram::dap
