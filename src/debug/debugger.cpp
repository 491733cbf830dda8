/*
 * Connects the strict checks and the watchpoints to one machine and its loaded maps. The
 * constructor gives both checks callbacks that name places and words and that report a stop. A
 * reported stop is kept with the step count and the code version, and later queries drop it once
 * either has changed. Switching a check on or off edits the observer lists, and the machine is
 * handed the access list only while that list has members.
 */
#include "debug/debugger.h"

#include "debug/failure_source.h"

namespace pram {

Debugger::Debugger(Terminal& out, Machine& m) : watchpoints(out), strict(out), machine_(m) {
  // The callbacks hold this, so they are valid only while the Debugger stays at one address.
  strict.locate = [this](Word address) { return Locate(address); };
  strict.explain = [this](const Failure& failure) { return FailureSourceLine(machine_, source_map, failure); };
  strict.stopped = [this](Word address) { StoppedBy(address, StopCheck::Strict); };
  watchpoints.stopped = [this](Word address) { StoppedBy(address, StopCheck::Watch); };
  watchpoints.line_of = [this](Word at) { return NamedLine(at); };
  watchpoints.name_of = [this](Word word, Word at) { return WordName(word, at); };
}

std::string Debugger::NamedLine(Word address) const {
  const Designators names = Names();
  return names.Known(address) ? names.LineOf(address) : std::string();
}

std::string Debugger::WordName(Word word, Word at) const { return Names().NameOf(word, at); }

void Debugger::StoppedBy(Word address, StopCheck check) {
  cause_ = Cause{address, check, machine_.t, machine_.code_version()};
}

std::optional<Debugger::Stop> Debugger::LastStop() const {
  if (!cause_ || cause_->t != machine_.t || cause_->code_version != machine_.code_version()) return std::nullopt;
  return Stop{cause_->address, cause_->check};
}

std::optional<Word> Debugger::StopCause() const {
  const auto stop = LastStop();
  if (!stop || !Names().Known(stop->address)) return std::nullopt;
  return stop->address;
}

void Debugger::SetStrict(bool on) {
  // Restart runs only on the change from off to on, so a repeated SetStrict(true) does not restart
  // checks already running.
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
  // The list may have become empty or gained its first member, so the machine's pointer must
  // follow.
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
