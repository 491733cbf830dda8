// The commands, one operation each, grouped in the files beside this one:
// run control, inspection and editing, code and data files, and the two
// program tools.
#pragma once

#include "console/commands.h"

namespace pram {

// Run control.
void Go(Session& session, const Arguments& arguments);
void Until(Session& session, const Arguments& arguments);
void Make(Session& session, const Arguments& arguments);
void Trace(Session& session, const Arguments& arguments);
void Quit(Session& session, const Arguments& arguments);

// Inspection and editing.
void ShowNumberedProcessor(Session& session, Word number);  // the bare number
void ShowActive(Session& session, const Arguments& arguments);
void ChooseProcessor(Session& session, const Arguments& arguments);  // IMP
void ShowControlDisplay(Session& session, const Arguments& arguments);
void EditRegister(Session& session, const Arguments& arguments);  // REC
void FillMemory(Session& session, const Arguments& arguments);
void EditTime(Session& session, const Arguments& arguments);
void Initialize(Session& session, const Arguments& arguments);  // INI
void ShowMemory(Session& session, const Arguments& arguments);  // MEM
void ShowComplexity(Session& session, const Arguments& arguments);

// Code and data files.
void LoadProgram(Session& session, const Arguments& arguments);
void SaveProgram(Session& session, const Arguments& arguments);
void ChooseInput(Session& session, const Arguments& arguments);

// Program tools.
void AssembleLines(Session& session, const Arguments& arguments);  // ASS
void ListCode(Session& session, const Arguments& arguments);       // PROGRAM

// Help.
void ShowHelp(Session& session, const Arguments& arguments);  // HELP

// The debugger.
void SetBreakpoint(Session& session, const Arguments& arguments);     // BREAK
void RemoveBreakpoint(Session& session, const Arguments& arguments);  // UNBREAK
void SetWatchpoint(Session& session, const Arguments& arguments);     // WATCH
void RemoveWatchpoint(Session& session, const Arguments& arguments);  // UNWATCH
void SetStrict(Session& session, const Arguments& arguments);         // STRICT
void SetSourceLines(Session& session, const Arguments& arguments);    // SOURCE
void ShowWhere(Session& session, const Arguments& arguments);         // WHERE
void ListAnnotated(Session& session, const Arguments& arguments);     // LIST
// "breakpoint 2 at rank.pal:19 (P 17)": the breakpoint at address by its
// place in BREAK's list, and its source line where a map tells it.
std::string BreakpointText(Session& session, Word address);

// Parallelism: access models, the activity profile, the run summary.
void ChooseModel(Session& session, const Arguments& arguments);   // MODEL
void ShowProfile(Session& session, const Arguments& arguments);   // PROFILE
void ShowStatistics(Session& session, const Arguments& arguments);  // STATS

// Variables by name, where the program's map names them.
void PrintVariable(Session& session, const Arguments& arguments);  // PRINT
// Whether the argument text begins with a name and a map names the
// variables at P: then WATCH, UNWATCH and MEM take it as a designator.
bool NamesVariable(Session& session, const Arguments& arguments);
void WatchVariable(Session& session, const Arguments& arguments, bool watch);
// "lo @ 3": the designator and the processor after its last '@'; nothing
// after the syntax message when the processor is no number 0..31 or the
// designator is empty.
struct TypedDesignator {
  std::string_view text;
  std::optional<int> processor;
};
std::optional<TypedDesignator> SplitProcessor(Session& session, const Arguments& arguments, std::string_view typed);
// The designator typed (with @ processor), resolved at P; nothing after
// the one line that says why not.
std::optional<Designated> ResolveTyped(Session& session, const Arguments& arguments, std::string_view typed);
void ShowVariableMemory(Session& session, const Arguments& arguments);

// Going back.
void GoBack(Session& session, const Arguments& arguments);           // BACK
void ShowWordHistory(Session& session, const Arguments& arguments);  // HISTORY

}  // namespace pram
