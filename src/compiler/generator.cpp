// The code generation for PAL: the walk from the program down, the checks
// left to its end (uncounted calls, stack depths) and the memory layout.
// The templates follow the frame layout of the language's code generation
// notes; the parts of the walk live in the generator_*.cpp files.
#include "compiler/generator.h"

#include <cstdint>

#include "compiler/generator_parts.h"

namespace pram::pal {

namespace generation {

// --- the end ---------------------------------------------------------------

void Generator::CheckUncountedCalls() {
  // which procedures can execute 'uncounted', themselves or through calls
  std::unordered_map<ProcInfo*, std::vector<ProcInfo*>> callers;
  std::vector<ProcInfo*> work;
  std::unordered_set<ProcInfo*> can;
  // The call edges are turned round, from callee to caller, so that the loop below can climb from
  // the procedures that have an 'uncounted' of their own to everything that reaches them.
  for (ProcInfo& proc : procs_) {
    for (const ProcInfo::Call& call : proc.calls) callers[call.callee].push_back(&proc);
    if (proc.has_uncounted && can.insert(&proc).second) work.push_back(&proc);
  }
  // A procedure enters the worklist only when its insert into can succeeds, so it is handled at
  // most once and recursive calls cannot keep the loop running.
  while (!work.empty()) {
    ProcInfo* proc = work.back();
    work.pop_back();
    for (ProcInfo* caller : callers[proc]) {
      if (can.insert(caller).second) work.push_back(caller);
    }
  }
  for (const UncountedCall& call : uncounted_calls_) {
    if (can.count(call.callee) > 0) {
      Error(call.at, Quote(call.callee->name) +
                         " can execute 'uncounted' itself and is called inside 'uncounted'");
    }
  }
}

// The deepest elemental and control stacks from a body on, each recursive
// cycle counted once. Iterative, so that long call chains need no host stack.
std::pair<int64_t, int64_t> Generator::Depths(ProcInfo* root) {
  enum State : uint8_t { Unseen, Open, Done };
  std::unordered_map<ProcInfo*, State> state;
  std::unordered_map<ProcInfo*, std::pair<int64_t, int64_t>> result;
  struct Visit {
    ProcInfo* proc;
    std::size_t next;
    int64_t e, c;
    int64_t entry_e = 0, entry_c = 0;  // the words of the call that entered it
  };
  std::vector<Visit> stack{{root, 0, root->max_elemental, root->max_control}};
  state[root] = Open;
  while (!stack.empty()) {
    Visit& top = stack.back();
    if (top.next < top.proc->calls.size()) {
      const ProcInfo::Call call = top.proc->calls[top.next++];
      const State s = state[call.callee];
      if (s == Done) {
        const auto& r = result[call.callee];
        top.e = std::max(top.e, call.elemental_depth + r.first);
        top.c = std::max(top.c, call.control_depth + r.second);
      } else if (s == Open) {
        top.e = std::max(top.e, call.elemental_depth);
        top.c = std::max(top.c, call.control_depth);
        // a recursion: the words of one turn round the cycle
        if (recursions_.count(call.callee) == 0) {
          Recursion turn{call.elemental_depth, call.control_depth, {}};
          for (auto visit = stack.rbegin(); visit != stack.rend() && visit->proc != call.callee; ++visit) {
            turn.elemental_words += visit->entry_e;
            turn.control_words += visit->entry_c;
            turn.through.insert(turn.through.begin(), visit->proc->name);
          }
          recursions_.emplace(call.callee, std::move(turn));
          recursion_order_.push_back(call.callee);
        }
      } else {
        state[call.callee] = Open;
        stack.push_back({call.callee, 0, call.callee->max_elemental, call.callee->max_control,
                         call.elemental_depth, call.control_depth});
      }
      continue;
    }
    const Visit done = top;
    stack.pop_back();
    state[done.proc] = Done;
    result[done.proc] = {done.e, done.c};
    if (!stack.empty()) {
      Visit& parent = stack.back();
      const ProcInfo::Call& call = parent.proc->calls[parent.next - 1];
      parent.e = std::max(parent.e, call.elemental_depth + done.e);
      parent.c = std::max(parent.c, call.control_depth + done.c);
    }
  }
  return result[root];
}

MemoryLayout Generator::Layout(const Program& program, int64_t globals) {
  const auto [elemental_depth, control_depth] = Depths(&main_);
  const int64_t need_e = elemental_depth + 1;
  const int64_t need_c = 3 + globals + control_depth;
  MemoryLayout layout;
  layout.globals = globals;
  int64_t e = program.elemental_stack ? *program.elemental_stack : std::max<int64_t>(100, need_e);
  int64_t c = (16382 - 32 * e) / 50;
  if (c < 0) c = 0;
  bool fits = true;
  if (50 * c < need_c) {
    if (program.elemental_stack) {
      fits = false;
    } else {
      c = (need_c + 49) / 50;
      e = (16382 - 50 * c) / 32;
      if (e < need_e) fits = false;
    }
  }
  if (!fits) {
    Error(program.name.at, "globals and control stack (" + std::to_string(need_c) +
                               " words) and 32 elemental stacks of " +
                               std::to_string(std::max(e, need_e)) +
                               " words do not fit in the data memory");
  } else {
    StackRemarks(program, e, c, need_e, need_c);
  }
  layout.control_units = std::max<int64_t>(c, 0);
  layout.elemental_words = std::max<int64_t>(e, 0);
  return layout;
}

// What pramc tells of the stacks of a program that fits: a {$E n} below
// what the deepest elemental stack takes, and for each recursion that its
// depth is the data's, what a call takes and about how many fit.
void Generator::StackRemarks(const Program& program, int64_t e, int64_t c, int64_t need_e, int64_t need_c) {
  if (program.elemental_stack && e < need_e) {
    diagnostics_.Remark(program.name.at,
                        "{$E " + std::to_string(e) + "} gives each elemental processor " + std::to_string(e) +
                            " words, and its stack can reach " + std::to_string(need_e) + ": give {$E " +
                            std::to_string(need_e) + "} or more",
                        Diagnostic::Severity::Warning);
  }
  for (ProcInfo* proc : recursion_order_) {
    const Recursion& turn = recursions_.at(proc);
    std::string text = Quote(proc->name) + " is recursive";
    if (!turn.through.empty()) {
      text += " (through ";
      for (std::size_t k = 0; k < turn.through.size(); ++k) text += (k == 0 ? "" : ", ") + Quote(turn.through[k]);
      text += ")";
    }
    text += ": how deep its calls go depends on the data. ";
    const bool elemental = proc->elemental;
    const int64_t words = elemental ? turn.elemental_words : turn.control_words;
    // PROGRAM gives each elemental processor what the control stack leaves
    const int64_t size = elemental ? (16382 - 50 * c) / 32 : 50 * c;
    const int64_t need = elemental ? need_e : need_c;
    if (words <= 0) continue;
    // the stack holds what the deepest path takes with one turn, and more turns
    const int64_t holds = std::max<int64_t>(0, (size - need) / words + 1);
    text += "Each call takes " + std::to_string(words) + (words == 1 ? " word of " : " words of ") +
            (elemental ? "an elemental processor's stack" : "the control stack") + ", which holds " +
            std::to_string(size) + " words: about " + std::to_string(holds) + " calls; " +
            (elemental ? "{$E n} before 'program' sets its size"
                       : "a smaller {$E n} before 'program' leaves it more");
    diagnostics_.Remark(proc->at, text, Diagnostic::Severity::Note);
  }
}

MemoryLayout Generator::Run(const Program& program) {
  // The built-in functions, in a scope around the program's: a program's
  // own declaration of the name hides them.
  scopes_.emplace_back(nullptr);
  scope_ = &scopes_.back();
  const std::pair<const char*, Builtin> builtins[] = {
      {"abs", Builtin::Abs}, {"odd", Builtin::Odd}, {"min", Builtin::Min}, {"max", Builtin::Max}, {"sqr", Builtin::Sqr}};
  for (const auto& [name, builtin] : builtins) {
    Symbol* symbol = NewSymbol(Symbol::BuiltinFunction, Name{name, name, {}});
    symbol->builtin = builtin;
    symbol->type = builtin == Builtin::Odd ? boolean_ : integer_;
    scope_->Add(name, symbol);
  }
  NoteScope({1, 1}, INT32_MAX);
  scopes_.emplace_back(scope_);
  scope_ = &scopes_.back();
  NoteScope({1, 1}, INT32_MAX);
  statement_at_ = program.name.at;
  code_.SetLine(program.name.at.line);
  const Label main = code_.NewLabel("main");
  code_.EmitJump(Op::PROGRAM, main, {0, 0, 0});
  const int64_t globals = Declarations(program.decls, 3);
  delta_ = globals + 2;
  Procedures(program.procs, false);
  Bind(main);
  delta_ = globals + 2;
  if (program.body) Statement(*program.body);
  code_.SetLine(program.end_line);
  Emit(Op::ENDPROG);
  RecordScope(scope_, scope_->parent(), 0, false);
  RecordProcedure("main", 0, globals, false);
  CheckUncountedCalls();
  const MemoryLayout layout = Layout(program, globals);
  code_.Patch(1, W(layout.globals));
  code_.Patch(2, W(layout.control_units));
  code_.Patch(3, W(layout.elemental_words));
  code_.ResolveJumps();
  FillIndex();
  return layout;
}

}  // namespace generation

MemoryLayout Generate(const Program& program, Diagnostics& diagnostics, CodeBuilder& builder,
                      MapNames* names, SymbolIndex* index) {
  return generation::Generator(diagnostics, builder, names, index).Run(program);
}

}  // namespace pram::pal
