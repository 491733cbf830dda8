#include "debug/debugger.h"

namespace pram {

void Debugger::SetStrict(bool on) {
  if (on && !strict_on_) strict.Restart();
  strict_on_ = on;
  if (on) {
    step_observers.Add(&strict);
  } else {
    step_observers.Remove(&strict);
  }
}

void Debugger::WatchpointsChanged() {
  if (watchpoints.Empty()) {
    step_observers.Remove(&watchpoints);
    access_observers.Remove(&watchpoints);
  } else {
    step_observers.Add(&watchpoints);
    access_observers.Add(&watchpoints);
  }
  AccessObserversChanged();
}

void Debugger::AccessObserversChanged() {
  machine_.access_observer = access_observers.Empty() ? nullptr : &access_observers;
}

std::string Debugger::Locate(Word address) const {
  std::string text;
  if (const auto line = source_map.LineAt(address)) {
    text.append(SourceMap::ShortName(*line->file)).append(":").append(std::to_string(line->line));
  }
  if (const auto label = source_map.LabelBefore(address)) {
    std::string place(label->name);
    if (label->offset != 0) place.append("+").append(std::to_string(label->offset));
    text = text.empty() ? place : text.append(" (").append(place).append(")");
  }
  return text;
}

}  // namespace pram
