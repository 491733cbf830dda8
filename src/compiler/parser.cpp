// The PAL parser.
#include "compiler/parser.h"

#include <initializer_list>
#include <optional>

#include "compiler/source_text.h"

namespace pram::pal {

namespace {

// Deeper nesting than this is refused rather than risk the host's stack.
constexpr int kMaxNesting = 400;

// Builds the syntax tree of a PAL program by recursive descent, with one token at hand and at most
// one more peeked. ParseProgram reads directives, heading, declarations and procedures, then the
// body; statements call Expression, which goes down through Simple, Term and Factor as operators
// bind tighter. A method leaves token_ on the first token it did not take. After an error the tree
// is patched as meant or tokens are skipped, so one fault gives few messages. Nest and Chain limit
// the depth, and Abandon ends the run by turning the token at hand into end of file. A Parser
// serves one parse.
class Parser {
 public:
  Parser(std::string_view source, Diagnostics& diagnostics)
      : lexer_(source, diagnostics), diagnostics_(diagnostics) {}

  Program ParseProgram() {
    Program program;
    // Reads straight from the lexer, because Advance goes through NextToken, which would refuse
    // the directives that are allowed here.
    token_ = lexer_.Next();
    while (token_.kind == Tok::Directive) {
      Directive(program);
      token_ = lexer_.Next();
    }
    if (IsOneOf({Tok::Const, Tok::Type, Tok::Var, Tok::Procedure, Tok::Function, Tok::Elemental, Tok::Begin})) {
      // the heading left off: one error, and the rest read as it stands
      Error(token_.at, "a program begins with its heading: write 'program sum;' before " + Describe(token_));
      // The name stays empty, but it gets a position in the source for anything that points at it
      // later.
      program.name.at = token_.at;
    } else {
      // When 'program' is missing or misspelled, skipping stops at an identifier: in "sum;" the
      // name is then still read as the program's name.
      if (!Expect(Tok::Program, "at the start of the program")) Skip({Tok::Ident});
      program.name = Identifier("after 'program'");
      Expect(Tok::Semicolon, "after the program name");
    }
    ParseDecls(program.decls);
    ParseProcs(program.procs);
    if (took_program_end_) {
      // a procedure's body ran to the program's 'end.': nothing more to tell
      program.body = std::make_unique<Stmt>();
      program.body->kind = StmtKind::Compound;
      program.body->at = token_.at;
      program.end_line = token_.at.line;
      return program;
    }
    program.body = Compound("as the program's body");
    // Advance has just recorded the line of the last token taken, which is the body's 'end' when
    // that was there.
    program.end_line = last_line_;
    if (token_.kind != Tok::Point) {
      Missing("expected '.' at the end of the program, found " + Describe(token_));
    } else {
      Advance();
      if (token_.kind != Tok::EndOfFile) {
        Error(token_.at, "expected the end of the file after 'end.', found " + Describe(token_));
      }
    }
    return program;
  }

 private:
  // --- tokens ------------------------------------------------------------
  void Advance(bool remember = true) {
    if (remember) last_line_ = token_.at.line;
    previous_end_ = token_.end;
    // Once abandoned, the stream stays at end of file, and the loops over tokens and the callers
    // above them run out by themselves.
    if (abandoned_) {
      token_.kind = Tok::EndOfFile;
      return;
    }
    if (peeked_) {
      token_ = std::move(*peeked_);
      peeked_.reset();
    } else {
      token_ = NextToken();
    }
    // Checked after the new token is in place, so that Abandon overwrites its kind and not that of
    // the token just left.
    if (diagnostics_.Full()) Abandon();
  }

  // Passes over directives, so the grammar below has to deal with none of them.
  Token NextToken() {
    Token token = lexer_.Next();
    while (token.kind == Tok::Directive) {
      Error(token.at, "misplaced directive: {$E n} must come before 'program'");
      token = lexer_.Next();
    }
    return token;
  }

  // The token after this one.
  const Token& Peek() {
    if (!peeked_) peeked_ = NextToken();
    return *peeked_;
  }

  void Abandon() {
    abandoned_ = true;
    token_.kind = Tok::EndOfFile;
  }

  // Remembers the token at hand, not the position of the message: the two differ when a missing
  // ';' is placed at the end of an earlier line.
  void Error(Position at, std::string message, Position after = {0, 0}) {
    if (Is(Tok::EndOfFile) && lexer_.EndedInComment()) return;  // the comment took the rest
    diagnostics_.Error(at, std::move(message), after);
    // ReportedHere compares this with the token at hand, so it becomes stale by itself as soon as
    // parsing moves on.
    error_token_ = token_.at;
    had_error_ = true;
  }
  // Whether an error was reported while this token was the current one: a
  // missing ';' before it is then the same fault.
  bool ReportedHere() const { return had_error_ && error_token_ == token_.at; }
  // A symbol missing before the token at hand: told where it belongs too. A
  // missing ';' is reported there, at the end of the line that lacks it,
  // and only when nothing was reported about the token at hand already;
  // any other symbol there too when the token at hand begins a later line
  // (a 'then' or 'do' left off at the end of its line).
  void Missing(std::string message, bool semicolon = false) {
    if (semicolon && ReportedHere()) return;
    const bool line_before = previous_end_.line > 0 && previous_end_.line < token_.at.line;
    Error(semicolon || line_before ? MissingAt() : token_.at, std::move(message), previous_end_);
  }

  bool Is(Tok kind) const { return token_.kind == kind; }
  bool Accept(Tok kind) {
    if (!Is(kind)) return false;
    Advance();
    return true;
  }
  // On a mismatch nothing is consumed: the caller goes on as if the token had been there, and the
  // token found is left for whatever comes next.
  bool Expect(Tok kind, std::string_view context) {
    if (Accept(kind)) return true;
    Missing("expected '" + std::string(Spelling(kind)) + "' " + std::string(context) + ", found " +
                Describe(token_),
            kind == Tok::Semicolon);
    return false;
  }

  // Where a missing ';' belongs: at the end of the line that lacks it,
  // just after the token before the one found.
  Position MissingAt() const { return previous_end_.line > 0 && previous_end_.line <= token_.at.line ? previous_end_ : token_.at; }

  bool IsOneOf(std::initializer_list<Tok> kinds) const { return IsOneOf(token_.kind, kinds); }

  // Skips to a token that can resume parsing.
  void Skip(std::initializer_list<Tok> also = {}) {
    while (!Is(Tok::EndOfFile) && !IsOneOf(also) &&
           !IsOneOf({Tok::Semicolon, Tok::End, Tok::Until, Tok::Else, Tok::Begin, Tok::If,
                     Tok::While, Tok::Repeat, Tok::For, Tok::Forall, Tok::Declare, Tok::Var,
                     Tok::Const, Tok::Type, Tok::Procedure, Tok::Function, Tok::Elemental,
                     Tok::Uncounted, Tok::Halt, Tok::Break, Tok::Continue})) {
      Advance();
    }
  }

  // Returns a name in any case, possibly one that is not usable. The token is copied first,
  // because Advance overwrites it.
  Name Identifier(std::string_view context) {
    Name name{token_.text, token_.spelling, token_.at};
    if (Is(Tok::Ident)) {
      // An identifier or a reserved word is consumed, as it stands in the name's place; any other
      // token is left, since it more likely belongs to what follows the missing name.
      Advance();
    } else if (token_.kind > Tok::Directive && token_.kind < Tok::Plus) {
      Error(token_.at,
            "reserved word '" + std::string(Spelling(token_.kind)) + "' cannot be a name");
      Advance();
    } else {
      Error(token_.at, "expected an identifier" + std::string(context.empty() ? "" : " ") +
                           std::string(context) + ", found " + Describe(token_));
    }
    return name;
  }

  // Counts one level of recursion for as long as it lives. TypeSpec, Procedure, Statement,
  // Expression and Factor each hold one, so a pair of parentheses costs two levels, one for Factor
  // and one for Expression.
  struct Nest {
    explicit Nest(Parser& parser) : parser_(parser) {
      // The count goes up even when the limit is passed, because the destructor takes it down
      // regardless. The test of abandoned_ keeps the levels still unwinding from reporting again.
      if (++parser_.depth_ > kMaxNesting && !parser_.abandoned_) {
        parser_.Error(parser_.token_.at, "nesting too deep: the program is refused");
        parser_.Abandon();
      }
    }
    ~Nest() { --parser_.depth_; }
    Parser& parser_;
  };

  // Accepts E or e, a decimal number and blanks around the number. For "E 16" k passes the letter
  // and the blank, digits is 2, n becomes 16, and k ends at 4, the size of the text.
  void Directive(Program& program) {
    const std::string& text = token_.text;
    std::size_t k = 0;
    if (k < text.size() && (text[k] == 'E' || text[k] == 'e')) {
      ++k;
      while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
      int64_t n = 0;
      const std::size_t digits = k;
      // Stops reading once n is above 100000, so a long row of digits cannot overflow; such a
      // number is far out of range already.
      while (k < text.size() && text[k] >= '0' && text[k] <= '9' && n <= 100000) {
        n = n * 10 + (text[k] - '0');
        ++k;
      }
      while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
      // The blanks before the number were skipped before digits was set, so k beyond digits means
      // that a digit was read: "E" followed by blanks alone does not pass.
      if (k > digits && k == text.size()) {
        // The range is tested before the repetition, and a refused size is not stored, so a later
        // directive can still set it. Of two good ones the first stands.
        if (n < 4 || n > 511) {
          Error(token_.at, "elemental stack size in {$E n} must lie in 4..511, not " +
                               std::to_string(n));
        } else if (program.elemental_stack) {
          Error(token_.at, "the elemental stack size is given twice");
        } else {
          program.elemental_stack = static_cast<int>(n);
        }
        return;
      }
    }
    Error(token_.at, "unknown directive {$" + text + "}: the only one is {$E n}");
  }

  // --- declarations ------------------------------------------------------
  void ParseDecls(Decls& decls) {
    for (;;) {
      if (Accept(Tok::Const)) {
        do ConstDefinition(decls);
        while (Is(Tok::Ident));
      } else if (Accept(Tok::Type)) {
        do TypeDefinition(decls);
        while (Is(Tok::Ident));
      } else if (Accept(Tok::Var)) {
        do VarDeclaration(decls);
        while (Is(Tok::Ident));
      } else if (Is(Tok::Ident) && (Peek().kind == Tok::Colon || Peek().kind == Tok::Comma)) {
        // "x: integer;" with its 'var' left off: one error, and read as meant
        Error(token_.at, "variables are declared after 'var': write 'var' before '" + token_.spelling + "'");
        do VarDeclaration(decls);
        while (Is(Tok::Ident));
      } else {
        return;
      }
    }
  }

  // After an error in a declaration: on to its ';'.
  void EndDeclaration(std::string_view what) {
    // The usual way out. Without the ';', an identifier is left where it is and the loop in
    // ParseDecls reads it as the next definition; otherwise tokens are skipped up to a place to
    // resume.
    if (Accept(Tok::Semicolon)) return;
    Missing("expected ';' after the " + std::string(what) + ", found " + Describe(token_), true);
    if (Is(Tok::Ident)) return;  // most likely the next declaration
    Skip();
    Accept(Tok::Semicolon);
  }

  // The definition is added to the list even after an error, so its name is present for later
  // uses. Its value stays null when no '=' or ':=' followed the name.
  void ConstDefinition(Decls& decls) {
    Decl decl;
    decl.kind = Decl::Const;
    decl.constant.name = Identifier("to name a constant");
    if (Is(Tok::Becomes)) {
      // one error, and the constant as it was meant
      Error(token_.at, "a constant is defined with '=', as in n = 8; ':=' assigns a variable");
      Advance();
      decl.constant.value = Expression();
    } else if (Expect(Tok::Equal, "after the constant's name")) {
      decl.constant.value = Expression();
    }
    decls.list.push_back(std::move(decl));
    EndDeclaration("constant definition");
  }

  // Like a constant, the type is listed even when faulty; its type is then null, as it is when
  // TypeSpec finds no type.
  void TypeDefinition(Decls& decls) {
    Decl decl;
    decl.kind = Decl::Type;
    decl.type.name = Identifier("to name a type");
    if (Expect(Tok::Equal, "after the type's name")) decl.type.type = TypeSpec();
    decls.list.push_back(std::move(decl));
    EndDeclaration("type definition");
  }

  // Holds at least one name, since Identifier returns one even on an error; VarDeclaration relies
  // on that when it quotes the first.
  std::vector<Name> IdentifierList(std::string_view context) {
    std::vector<Name> names;
    names.push_back(Identifier(context));
    while (Accept(Tok::Comma)) names.push_back(Identifier("after ','"));
    return names;
  }

  void VarDeclaration(Decls& decls) {
    Decl decl;
    decl.kind = Decl::Var;
    decl.var.names = IdentifierList("to name a variable");
    if (Expect(Tok::Colon, "after the variable names")) decl.var.type = TypeSpec();
    if (IsOneOf({Tok::Becomes, Tok::Equal})) {
      // a value given where it is declared, as other languages do: one error
      const Position at = token_.at;
      Advance();
      // Parsed before the error is reported, so that the message can quote it: "x: integer = 5" is
      // answered with "x := 5". The value itself is then dropped.
      const ExprPtr value = Expression();
      Error(at, "a variable gets no value where it is declared: assign it in the body, as in " +
                    decl.var.names.front().spelling + " := " + SourceText(*value));
    }
    decls.list.push_back(std::move(decl));
    EndDeclaration("variable declaration");
  }

  // Returns null, with the token left in place, when no type starts here. An array's element or a
  // field's type can be null for the same reason.
  TypeNodePtr TypeSpec() {
    Nest nest(*this);
    auto type = std::make_unique<TypeNode>();
    type->at = token_.at;
    if (Accept(Tok::Integer)) {
      type->kind = TypeKind::Integer;
    } else if (Accept(Tok::Boolean)) {
      type->kind = TypeKind::Boolean;
    } else if (Is(Tok::Ident)) {
      type->kind = TypeKind::Named;
      type->name = Identifier("");
    } else if (Accept(Tok::Array)) {
      type->kind = TypeKind::Array;
      Expect(Tok::LeftBracket, "after 'array'");
      // "array [1..2, 3..4] of" gives one node with two bounds, while "array [1..2] of array
      // [3..4] of" gives two nodes.
      do type->bounds.push_back(Bounds());
      while (Accept(Tok::Comma));
      Expect(Tok::RightBracket, "after the array bounds");
      Expect(Tok::Of, "after the array bounds");
      type->element = TypeSpec();
    } else if (Accept(Tok::Record)) {
      type->kind = TypeKind::Record;
      do {
        // Makes both an empty record and a ';' after the last field acceptable.
        if (Is(Tok::End)) break;  // a ';' before 'end'
        FieldGroup group;
        group.names = IdentifierList("to name a field");
        if (Expect(Tok::Colon, "after the field names")) group.type = TypeSpec();
        type->fields.push_back(std::move(group));
      } while (Accept(Tok::Semicolon));
      Expect(Tok::End, "at the end of the record");
    } else if (Accept(Tok::Set)) {
      type->kind = TypeKind::Set;
      Expect(Tok::Of, "after 'set'");
      type->bounds.push_back(Bounds());
    } else {
      Error(token_.at, "expected a type, found " + Describe(token_));
      return nullptr;
    }
    return type;
  }

  // Reads with Simple, not Expression, so a relation is left alone: in "x: set of 0..7 = [1]" the
  // '=' remains for VarDeclaration, which explains it. The upper bound is null when '..' is
  // missing.
  std::pair<ExprPtr, ExprPtr> Bounds() {
    ExprPtr low = Simple();
    ExprPtr high;
    if (Expect(Tok::Range, "between the bounds")) high = Simple();
    return {std::move(low), std::move(high)};
  }

  bool AtProcedure() const {
    return Is(Tok::Procedure) || Is(Tok::Function) || Is(Tok::Elemental);
  }

  void ParseProcs(std::vector<std::unique_ptr<ProcDecl>>& procs) {
    while (AtProcedure()) procs.push_back(Procedure());
  }

  // Reads one heading with its body or 'forward'. Nested procedures are taken by the call of
  // ParseProcs inside, before the body, so the recursion follows the nesting of the source.
  std::unique_ptr<ProcDecl> Procedure() {
    Nest nest(*this);
    auto proc = std::make_unique<ProcDecl>();
    proc->at = token_.at;
    proc->elemental = Accept(Tok::Elemental);
    if (Accept(Tok::Function)) {
      proc->is_function = true;
    } else {
      // Can fail only after 'elemental', because ParseProcs calls this method at 'procedure',
      // 'function' or 'elemental' and nowhere else; hence the wording.
      Expect(Tok::Procedure, "after 'elemental'");
    }
    proc->name = Identifier(proc->is_function ? "after 'function'" : "after 'procedure'");
    if (Accept(Tok::LeftParen)) {
      do {
        ParamGroup group;
        // 'var' holds for its whole group: in "var a, b: integer; c: integer" a and b are by
        // reference and c is not.
        group.by_reference = Accept(Tok::Var);
        group.names = IdentifierList("to name a parameter");
        if (Expect(Tok::Colon, "after the parameter names")) group.type = TypeSpec();
        proc->params.push_back(std::move(group));
      } while (Accept(Tok::Semicolon));
      Expect(Tok::RightParen, "after the parameters");
    }
    // A function without ':' is let through here with a null result type.
    if (proc->is_function && Accept(Tok::Colon)) {
      proc->result = TypeSpec();
    } else if (!proc->is_function && Is(Tok::Colon)) {
      // a result type on a procedure: one error, and read as the function meant
      Error(token_.at, "a procedure gives no result: declare it 'function " + proc->name.spelling +
                           "' to give one, or leave the type off");
      Advance();
      proc->is_function = true;
      proc->result = TypeSpec();
    }
    Expect(Tok::Semicolon, "after the heading");
    // 'forward' stands in place of declarations and body, and body stays null; the ';' after it is
    // read below like the one after a body.
    if (Accept(Tok::Forward)) {
      proc->forward = true;
    } else {
      ParseDecls(proc->decls);
      ParseProcs(proc->procs);
      // A procedure nested in this one ran to the program's end. The token at hand is the final
      // '.', so there is no body to look for, and each enclosing procedure returns the same way.
      if (took_program_end_) return proc;
      // the function whose result a "return" in this body would give
      const Name* outer = function_;
      // Points into the ProcDecl on the heap, which outlives the body's parse. The old value is
      // put back afterwards because a 'declare' block may hold procedures, which come through here
      // in the middle of another body.
      function_ = proc->is_function ? &proc->name : nullptr;
      proc->body = Compound("as the body of '" + proc->name.spelling + "'");
      function_ = outer;
      proc->end_line = last_line_;
    }
    // With an 'end' too few, the program's 'begin ... end' is read as one more statement of this
    // body, and Compound then reports a missing 'end' at the '.'. Both signs together, the '.' and
    // that report, tell this case.
    if (!proc->forward && Is(Tok::Point) && ReportedHere()) {
      // its 'end' left off: the body took the program's, as the error said
      took_program_end_ = true;
      return proc;
    }
    if (!Accept(Tok::Semicolon)) {
      Missing("expected ';' after the declaration of '" + proc->name.spelling + "', found " +
                  Describe(token_),
              true);
      Skip({Tok::Begin});
      Accept(Tok::Semicolon);
    }
    return proc;
  }

  // --- statements --------------------------------------------------------
  StmtPtr Compound(std::string_view context) {
    auto stmt = std::make_unique<Stmt>();
    stmt->kind = StmtKind::Compound;
    stmt->at = token_.at;
    // On failure tokens are skipped to a 'begin', but Skip also stops at other places to resume,
    // such as a ';'; then the body is given up instead of taking a later block for it.
    if (!Expect(Tok::Begin, context)) {
      Skip({Tok::Begin});
      if (!Accept(Tok::Begin)) return stmt;
    }
    Sequence(stmt->body, Tok::End);
    // Read while the terminator is still the token at hand; Expect moves past it.
    stmt->end_line = token_.at.line;
    Expect(Tok::End, "to close the 'begin' of line " + std::to_string(stmt->at.line));
    return stmt;
  }

  // "+=", "-=", "*=", "++" or "--" at the token at hand (its two symbols
  // written together), as other languages write an assignment; "" for none.
  std::string_view ForeignAssignment() {
    if (!IsOneOf({Tok::Plus, Tok::Minus, Tok::Star})) return "";
    const Token& next = Peek();
    // Only symbols that touch count, so the start of the second is compared with the end of the
    // first: "s += 2" is recognised, "s + = 2" is not. Nothing is consumed either way.
    if (next.at != token_.end) return "";
    if (next.kind == Tok::Equal) return Is(Tok::Plus) ? "+=" : Is(Tok::Minus) ? "-=" : "*=";
    if (next.kind == token_.kind && !Is(Tok::Star)) return Is(Tok::Plus) ? "++" : "--";
    return "";
  }

  // "s += 2" and "s++": one error that shows PAL's assignment, which is
  // what is read, so that nothing more is reported.
  void ForeignAssignmentStatement(Stmt& stmt, std::string_view foreign) {
    const Position at = token_.at;
    const char op = foreign[0];
    Advance();
    Advance();
    const std::string target = SourceText(*stmt.target);
    if (foreign[1] != '=') {
      Error(at, "PAL has no '" + std::string(foreign) + "': write " + target + " := " + target + " " + op + " 1");
      auto one = Node(ExprKind::Number, at);
      one->value = 1;
      stmt.value = std::move(one);
      return;
    }
    stmt.value = Expression();
    // the value as one operand: "s := s - (a + b)", "s := s * (a div b)"
    const Expr& v = *stmt.value;
    // A signed value needs parentheses after an operator, as in s + (-x); 'not' does not, as it
    // binds like a single operand.
    bool parenthesized = v.kind == ExprKind::Unary && v.op != Tok::Not;
    if (v.kind == ExprKind::Binary) {
      const bool adding = v.op == Tok::Plus || v.op == Tok::Minus || v.op == Tok::Or || v.op == Tok::Xor;
      const bool multiplying =
          !adding && IsOneOf(v.op, {Tok::Star, Tok::Div, Tok::Mod, Tok::And, Tok::Shl, Tok::Shr});
      // Comparisons are put in parentheses in any case. "s += a + b" needs none, "s -= a + b"
      // becomes s - (a + b), "s -= a div b" needs none, and "s *= a div b" becomes s * (a div b),
      // since grouping to the left would change the result.
      parenthesized =
          (!adding && !multiplying) || (op != '+' && adding) || (op == '*' && multiplying && v.op != Tok::Star);
    }
    const std::string value = parenthesized ? "(" + SourceText(v) + ")" : SourceText(v);
    Error(at,
          "PAL has no '" + std::string(foreign) + "': write " + target + " := " + target + " " + op + " " + value);
  }

  static bool IsOneOf(Tok kind, std::initializer_list<Tok> kinds) {
    for (const Tok k : kinds) {
      if (k == kind) return true;
    }
    return false;
  }

  // "x:3" or "x:8:2", Pascal's field widths: one error, and the item
  // written as PAL writes it.
  void FieldWidth(const Expr& item) {
    if (!Is(Tok::Colon)) return;
    Error(token_.at, "PAL writes a value without a field width: write " + SourceText(item) +
                         " alone (and blanks as a string, ' ')");
    while (Accept(Tok::Colon)) Simple();
  }

  // After "return": a value on the same line, as other languages return
  // one. A procedure of the program's own named return is called with
  // "return;" or "return(x)", which stay calls.
  bool StartsReturnedValue() const {
    if (token_.at.line != previous_end_.line) return false;
    return IsOneOf({Tok::Ident, Tok::Number, Tok::Minus, Tok::Not, Tok::True, Tok::False, Tok::Maxint});
  }

  // Pascal's "case e of ... end": one error, and the statement passed over
  // to its 'end' (begin ... end, record ... end and cases inside it
  // counted), so that nothing more is reported.
  void CaseStatement(Stmt& stmt, const Name& word) {
    Error(word.at, "PAL has no 'case': choose with if and else if, as in if x = 1 then ... else if x = 2 then ...");
    stmt.kind = StmtKind::Compound;
    int depth = 1;
    while (!Is(Tok::EndOfFile)) {
      if (Is(Tok::Begin) || Is(Tok::Record) || (Is(Tok::Ident) && token_.text == "case")) ++depth;
      if (Is(Tok::End) && --depth == 0) {
        Advance();
        return;
      }
      Advance();
    }
  }

  // "return e": one error that says how PAL gives a function's result; in
  // a function it is read as the assignment to the function's name.
  void ReturnStatement(Stmt& stmt, Name word) {
    // Read before anything is reported, so that it is consumed in both cases and can be quoted in
    // the message.
    ExprPtr value = Expression();
    if (function_ == nullptr) {
      Error(word.at, "PAL has no 'return': a procedure ends at its 'end', and only a function gives a value, "
                     "assigned to its name");
      stmt.kind = StmtKind::Compound;
      return;
    }
    Error(word.at, "PAL has no 'return': a function's result is assigned to its name, as in " +
                       function_->spelling + " := " + SourceText(*value));
    stmt.kind = StmtKind::Assign;
    auto target = Node(ExprKind::Designator, word.at);
    // The function's name at the position of the word "return", so later messages about the target
    // point to what was written.
    target->name = {function_->key, function_->spelling, word.at};
    stmt.target = std::move(target);
    stmt.value = std::move(value);
  }

  bool StartsStatement() const {
    return IsOneOf({Tok::Ident, Tok::Begin, Tok::If, Tok::While, Tok::Repeat, Tok::For,
                    Tok::Forall, Tok::Declare, Tok::Uncounted, Tok::Read, Tok::Readln, Tok::Write,
                    Tok::Writeln, Tok::Halt, Tok::Break, Tok::Continue});
  }

  // "while c do\n  s1;\n  s2": s2 stands where the body's one statement
  // does, as if the loop ran it too. A warning (the code is what PAL
  // reads); a body on the heading's line, or a begin ... end, is none.
  void WarnIndentedAsBody(const Stmt& previous, const Stmt& next) {
    if (previous.body.empty()) return;
    std::string keyword, after = "'do'";
    switch (previous.kind) {
      case StmtKind::While: keyword = "'while'"; break;
      case StmtKind::For: keyword = "'for'"; break;
      case StmtKind::Forall: keyword = "'forall'"; break;
      case StmtKind::If:
        keyword = "'if'";
        after = previous.body.size() > 1 ? "'else'" : "'then'";
        break;
      default: return;
    }
    const std::string what = keyword + " of line " + std::to_string(previous.at.line) +
                             ", which takes one statement after its " + after;
    const Stmt* body = previous.body.back().get();
    if (body == nullptr || body->kind == StmtKind::Compound || body->kind == StmtKind::Declare) return;
    // For an if with an 'else' the body looked at is the else part, so it must also stand below
    // the then part to count as indented on a line of its own.
    if (body->at.line <= previous.at.line || (previous.body.size() > 1 && previous.body[0] &&
                                              body->at.line <= previous.body[0]->at.line)) {
      return;
    }
    if (next.at.line <= body->at.line || next.at.column != body->at.column) return;
    // Goes to the diagnostics directly and not through Error, so a ';' missing before the same
    // token is still reported.
    diagnostics_.Remark(next.at, "this statement is indented as if it belonged to the " + what +
                                     ": put its statements between 'begin' and 'end', or indent this one less",
                        Diagnostic::Severity::Warning);
  }

  // "if c then s1; s2 else s3": an 'else' after more statements than the
  // if's one, begin ... end left off. One error, and the statements read
  // as the compound they were meant to be, with the else on the if.
  bool ElseAfterThenStatements(std::vector<StmtPtr>& body) {
    // When the last statement itself has an if still open, the 'else' belongs to that one, and
    // Sequence treats it as a misplaced ';' instead.
    if (!Is(Tok::Else) || body.size() < 2 || OpenIf(body.back().get()) != nullptr) return false;
    // Walks back to the nearest statement with an open if. For [if c then s1, s2, s3] j starts at
    // 2 and ends at 1: body[0] holds the if, and s2 and s3 move into its then part.
    std::size_t j = body.size() - 1;
    while (j > 0 && OpenIf(body[j - 1].get()) == nullptr) --j;
    if (j == 0) return false;
    Stmt* open = OpenIf(body[j - 1].get());
    if (open->body.empty() || !open->body[0]) return false;
    Error(token_.at, "the 'if' of line " + std::to_string(open->at.line) +
                         " has one statement after its 'then', so this 'else' follows no 'if': put the "
                         "statements of its 'then' between 'begin' and 'end'");
    auto meant = std::make_unique<Stmt>();
    meant->kind = StmtKind::Compound;
    meant->at = open->body[0]->at;
    meant->end_line = token_.at.line;
    meant->body.push_back(std::move(open->body[0]));
    for (std::size_t k = j; k < body.size(); ++k) meant->body.push_back(std::move(body[k]));
    // Drops the places whose statements were moved out. The pointer open remains good, because the
    // statement it lies in is before j and is owned through a pointer of its own.
    body.resize(j);
    open->body[0] = std::move(meant);
    Advance();
    open->body.push_back(Statement());
    return true;
  }

  // The if whose 'else' a ';' cut off: the innermost if without an else
  // at the end of the statement.
  static Stmt* OpenIf(Stmt* stmt) {
    Stmt* open = nullptr;
    while (stmt != nullptr) {
      switch (stmt->kind) {
        case StmtKind::If:
          if (stmt->body.size() < 2) {
            open = stmt;
            stmt = stmt->body.empty() ? nullptr : stmt->body[0].get();
          } else {
            stmt = stmt->body[1].get();
          }
          break;
        case StmtKind::While: case StmtKind::For: case StmtKind::Forall: case StmtKind::Uncounted:
          stmt = stmt->body.empty() ? nullptr : stmt->body[0].get();
          break;
        default:
          stmt = nullptr;
          break;
      }
    }
    return open;
  }

  // Reads statements parted by ';' up to the terminator, which is left for the caller to take. It
  // also returns at the end of the source.
  void Sequence(std::vector<StmtPtr>& body, Tok terminator) {
    for (;;) {
      if (IsOneOf({Tok::Var, Tok::Const, Tok::Type})) {
        // declarations where statements belong: one error, and on after them
        const std::string what = Is(Tok::Var) ? "variable" : Is(Tok::Const) ? "constant" : "type";
        const std::string word(Spelling(token_.kind));
        Error(token_.at, "a " + what + " inside a block is declared with 'declare " + word +
                             " ...' before 'begin'");
        // The declarations, up to the first statement, then the rest of
        // the sequence as the block they were meant to open, so that the
        // names are known there and nothing more is reported.
        auto block = std::make_unique<Stmt>();
        block->kind = StmtKind::Declare;
        block->at = token_.at;
        while (IsOneOf({Tok::Var, Tok::Const, Tok::Type})) {
          const Tok kind = token_.kind;
          Advance();
          // Goes on only while the next token shows a declaration, since an identifier may as well
          // begin the first statement: after "var x: integer;" the "x :=" is not taken.
          while (Is(Tok::Ident) && (kind == Tok::Var ? Peek().kind == Tok::Colon || Peek().kind == Tok::Comma
                                                     : Peek().kind == Tok::Equal)) {
            if (kind == Tok::Var) VarDeclaration(block->decls);
            else if (kind == Tok::Const) ConstDefinition(block->decls);
            else TypeDefinition(block->decls);
          }
        }
        auto rest = std::make_unique<Stmt>();
        rest->kind = StmtKind::Compound;
        rest->at = token_.at;
        // The recursive call reads up to the same terminator, so nothing is left for this one, and
        // it returns.
        Sequence(rest->body, terminator);
        rest->end_line = token_.at.line;
        block->end_line = token_.at.line;
        block->body.push_back(std::move(rest));
        body.push_back(std::move(block));
        return;
      }
      body.push_back(Statement());
      if (body.size() >= 2 && body[body.size() - 2] && body.back()) {
        WarnIndentedAsBody(*body[body.size() - 2], *body.back());
      }
      // Tried before the ';' is looked at, for "s2 else", and again after it, for "s2; else". On
      // success the token at hand has moved past the whole else part, so what may follow is tested
      // anew.
      if (ElseAfterThenStatements(body)) {
        if (Accept(Tok::Semicolon)) continue;
        if (Is(terminator) || Is(Tok::EndOfFile)) return;
      }
      if (Is(Tok::Semicolon)) {
        const Position semicolon = token_.at;
        Advance();
        if (ElseAfterThenStatements(body)) {
          if (Accept(Tok::Semicolon)) continue;
          if (Is(terminator) || Is(Tok::EndOfFile)) return;
        } else if (Is(Tok::Else)) {
          Error(semicolon, "remove the ';' before 'else': an if's 'else' follows its 'then' statement directly");
          Advance();
          StmtPtr otherwise = Statement();
          // The else part is parsed first whether or not an if is open; without one it is dropped,
          // as the error was already told.
          if (Stmt* open = OpenIf(body.back().get())) open->body.push_back(std::move(otherwise));
          if (Accept(Tok::Semicolon)) continue;
          if (Is(terminator) || Is(Tok::EndOfFile)) return;
        } else {
          // The normal case. A ';' directly before the terminator leads to one more round, in
          // which Statement gives an empty statement.
          continue;
        }
      }
      if (Is(terminator) || Is(Tok::EndOfFile)) return;
      if (terminator == Tok::Until && Is(Tok::End)) return;  // the repeat says why
      if (terminator == Tok::End && Is(Tok::Point)) return;  // an 'end' is missing: the compound says so
      Missing("expected ';' after the statement, found " + Describe(token_), true);
      // Only the ';' was missing, so the statement is read from here without skipping.
      if (StartsStatement()) continue;
      Skip();
      if (Accept(Tok::Semicolon)) continue;
      if (Is(terminator) || Is(Tok::EndOfFile)) return;
      // Skip may have stopped at a token that begins no statement, such as a stray 'else'. Taking
      // it keeps the loop from standing still.
      if (!StartsStatement()) Advance();
    }
  }

  // Returns a statement in any case, an empty one when none is found. The position is set before
  // the switch, while the first token is still at hand.
  StmtPtr Statement() {
    Nest nest(*this);
    auto stmt = std::make_unique<Stmt>();
    stmt->at = token_.at;
    switch (token_.kind) {
      case Tok::Ident: {
        Name name = Identifier("");
        // "return" and "case" are no reserved words in PAL, so they arrive as identifiers and are
        // told apart from a program's own names by what follows.
        if (name.key == "return" && StartsReturnedValue()) {
          ReturnStatement(*stmt, std::move(name));
        } else if (name.key == "case" && StartsReturnedValue()) {
          CaseStatement(*stmt, name);
        } else if (IsOneOf({Tok::Becomes, Tok::LeftBracket, Tok::Point}) || Is(Tok::Equal) ||
                   !ForeignAssignment().empty()) {
          stmt->kind = StmtKind::Assign;
          stmt->target = DesignatorAfter(std::move(name));
          if (Is(Tok::Equal)) {
            Error(token_.at, "expected ':=' in the assignment, found '='");
            Advance();
            stmt->value = Expression();
          } else if (const std::string_view foreign = ForeignAssignment(); !foreign.empty()) {
            ForeignAssignmentStatement(*stmt, foreign);
          } else {
            Expect(Tok::Becomes, "in the assignment");
            stmt->value = Expression();
          }
        } else {
          stmt->kind = StmtKind::Call;
          stmt->name = std::move(name);
          if (Accept(Tok::LeftParen)) {
            do stmt->args.push_back(Expression());
            while (Accept(Tok::Comma));
            Expect(Tok::RightParen, "after the arguments");
          }
        }
        break;
      }
      case Tok::Begin:
        return Compound("");
      case Tok::If:
        Advance();
        stmt->kind = StmtKind::If;
        stmt->any = Accept(Tok::Any);
        stmt->value = Condition();
        Expect(Tok::Then, "after the condition of 'if'");
        // body[0] is the then part and body[1], if there is one, the else part. OpenIf and the
        // recovery in Sequence read a size below 2 as an if without 'else'.
        stmt->body.push_back(Statement());
        if (Accept(Tok::Else)) {
          stmt->body.push_back(Statement());
        } else if (Is(Tok::Ident) && (token_.text == "elsif" || token_.text == "elif")) {
          // other languages' else-if: one error, and read as PAL's
          Error(token_.at, "PAL writes 'else if', not '" + token_.spelling + "'");
          // Changing the kind of the token at hand lets the recursive call read the rest as an
          // ordinary if, which moves past this token itself.
          token_.kind = Tok::If;
          stmt->body.push_back(Statement());
        }
        break;
      case Tok::While:
        Advance();
        stmt->kind = StmtKind::While;
        stmt->any = Accept(Tok::Any);
        stmt->value = Condition();
        Expect(Tok::Do, "after the condition of 'while'");
        stmt->body.push_back(Statement());
        break;
      case Tok::Repeat:
        Advance();
        stmt->kind = StmtKind::Repeat;
        // The statements go straight into the body, without a compound around them, as 'repeat'
        // and 'until' enclose them already.
        Sequence(stmt->body, Tok::Until);
        if (Is(Tok::End)) {
          // "repeat ... end": the 'end' taken as the repeat's
          Error(token_.at, "expected 'until' and a condition to end the 'repeat', found 'end'");
          Advance();
        } else if (Expect(Tok::Until, "at the end of 'repeat'")) {
          // Stays null when the loop was ended by 'end' or 'until' is missing.
          stmt->value = Condition();
        }
        break;
      case Tok::For:
      case Tok::Forall: {
        const bool forall = Is(Tok::Forall);
        Advance();
        stmt->kind = forall ? StmtKind::Forall : StmtKind::For;
        stmt->name = Identifier(forall ? "after 'forall'" : "after 'for'");
        if (!forall && IsOneOf({Tok::LeftBracket, Tok::Point})) {
          // Given a copy of the name, since stmt->name is still the loop variable.
          stmt->target = DesignatorAfter(stmt->name);  // refused by the checks
        }
        Expect(Tok::Becomes, "after the loop variable");
        stmt->from = Expression();
        if (!forall && Accept(Tok::Downto)) {
          stmt->downto = true;
        } else if (!forall && Is(Tok::Ident) && token_.text == "down" && Peek().kind == Tok::To) {
          // one error, and read as the downto meant
          Error(token_.at, "'downto' is one word");
          Advance();
          Advance();
          stmt->downto = true;
        } else {
          Expect(Tok::To, "after the first value");
        }
        stmt->to = Expression();
        if (Is(Tok::Ident) && (token_.text == "step" || token_.text == "by")) {
          // other languages' step: one error, the step passed over
          Error(token_.at, std::string(forall ? "a forall gives each processor one value, from the first to the last"
                                              : "a for steps by 1 (downto: by -1)") +
                               ": PAL has no '" + token_.spelling + "'");
          Advance();
          // The step is parsed so that its tokens are out of the way, and the result is dropped.
          Expression();
        }
        Expect(Tok::Do, "after the last value");
        stmt->body.push_back(Statement());
        break;
      }
      case Tok::Declare:
        Advance();
        stmt->kind = StmtKind::Declare;
        ParseDecls(stmt->decls);
        if (AtProcedure()) {
          Error(token_.at, "a 'declare' block declares no procedures");
          // Parsed into a list that is thrown away, so that the block's own 'begin' is found after
          // them.
          std::vector<std::unique_ptr<ProcDecl>> ignored;
          ParseProcs(ignored);
        }
        stmt->body.push_back(Compound("after the declarations of 'declare'"));
        stmt->end_line = last_line_;
        break;
      case Tok::Uncounted:
        Advance();
        stmt->kind = StmtKind::Uncounted;
        stmt->body.push_back(Statement());
        break;
      case Tok::Read:
      case Tok::Readln:
      case Tok::Write:
      case Tok::Writeln: {
        // Kept because Advance replaces the token, while the kind is still needed for the
        // statement and its messages.
        const Tok kind = token_.kind;
        Advance();
        stmt->kind = kind == Tok::Read     ? StmtKind::Read
                     : kind == Tok::Readln ? StmtKind::Readln
                     : kind == Tok::Write  ? StmtKind::Write
                                           : StmtKind::Writeln;
        const bool needs = kind == Tok::Read || kind == Tok::Write;
        if (Accept(Tok::LeftParen)) {
          // Tells "writeln" alone from a writeln with a list. Read and write must have the list;
          // readln and writeln may go without.
          stmt->parens = true;
          do {
            stmt->args.push_back(Expression());
            if (kind == Tok::Write || kind == Tok::Writeln) FieldWidth(*stmt->args.back());
          } while (Accept(Tok::Comma));
          Expect(Tok::RightParen, "after the items");
        } else if (needs) {
          Error(token_.at, "expected '(' after '" + std::string(Spelling(kind)) + "', found " +
                               Describe(token_));
        }
        break;
      }
      case Tok::Halt:
        Advance();
        stmt->kind = StmtKind::Halt;
        break;
      case Tok::Break:
      case Tok::Continue:
        stmt->kind = Is(Tok::Break) ? StmtKind::Break : StmtKind::Continue;
        Advance();
        break;
      default:
        stmt->kind = StmtKind::Empty;
        // These tokens may follow an empty statement, so they pass without an error and are left
        // in place. Anything else is reported and skipped to a place to resume.
        if (!IsOneOf({Tok::Semicolon, Tok::End, Tok::Until, Tok::Else, Tok::EndOfFile})) {
          Error(token_.at, "expected a statement, found " + Describe(token_));
          Skip();
        }
        break;
    }
    return stmt;
  }

  // --- expressions -------------------------------------------------------
  ExprPtr Node(ExprKind kind, Position at) {
    auto expr = std::make_unique<Expr>();
    expr->kind = kind;
    expr->at = at;
    return expr;
  }

  bool AtRelation() const {
    return IsOneOf({Tok::Equal, Tok::NotEqual, Tok::Less, Tok::LessEqual, Tok::Greater,
                    Tok::GreaterEqual, Tok::In});
  }

  // The condition of an if, a while or an until. "if a := 5": ':=' where a
  // comparison was meant is one error, and read as '='.
  ExprPtr Condition() {
    ExprPtr left = Expression();
    // A comparison before the ':=' is returned as it is, and the caller reports the ':='.
    // Otherwise "a := 5" becomes the node a = 5.
    if (!Is(Tok::Becomes) || left->kind == ExprKind::Binary) return left;
    Error(token_.at, "':=' assigns: to compare, write '=', as in a = b");
    auto node = Node(ExprKind::Binary, left->at);
    node->op = Tok::Equal;
    node->op_at = token_.at;
    Advance();
    node->operands.push_back(std::move(left));
    node->operands.push_back(Simple());
    return node;
  }

  // Allows one comparison, the loosest operator, between two Simple operands. The node's position
  // is the start of its left operand, and op_at that of the operator. The result is not null,
  // because Factor gives a node even on an error.
  ExprPtr Expression() {
    Nest nest(*this);
    ExprPtr left = Simple();
    if (!AtRelation()) return left;
    auto node = Node(ExprKind::Binary, left->at);
    node->op = token_.kind;
    node->op_at = token_.at;
    Advance();
    node->operands.push_back(std::move(left));
    node->operands.push_back(Simple());
    if (AtRelation()) return SecondRelation(std::move(node));
    return node;
  }

  // "a > 0 or b > 0" reads as "a > (0 or b)" and then a second '>': the
  // operator between the comparisons binds tighter than they do. One error,
  // and the comparisons as they were meant, so that nothing more follows.
  ExprPtr SecondRelation(ExprPtr first) {
    const Tok second = token_.kind;
    const Position at = token_.at;
    Advance();
    ExprPtr last = Simple();
    Expr& right = *first->operands[1];
    const bool logical = right.kind == ExprKind::Binary &&
                         (right.op == Tok::Or || right.op == Tok::And || right.op == Tok::Xor);
    // For "a < b < c" the third operand has been read and is dropped, and a < b is returned.
    if (!logical) {
      Error(at, "comparisons do not chain: join them with 'and', each in parentheses, as in (a < b) and (b < c)");
      return first;
    }
    Error(at, QuotedSpelling(right.op) + " binds tighter than " + QuotedSpelling(first->op) +
                  ": put the comparisons in parentheses, as in (a " + std::string(Spelling(first->op)) +
                  " b) " + std::string(Spelling(right.op)) + " (c " + std::string(Spelling(second)) + " d)");
    // (left rel x) op (y rel2 last)
    ExprPtr x = std::move(right.operands[0]);
    ExprPtr y = std::move(right.operands[1]);
    auto join = Node(ExprKind::Binary, first->at);
    // right refers to the node that the assignment to first->operands[1] destroys, so its operator
    // and position are copied before that.
    join->op = right.op;
    join->op_at = right.op_at;
    first->operands[1] = std::move(x);
    auto tail = Node(ExprKind::Binary, y->at);
    tail->op = second;
    tail->op_at = at;
    tail->operands.push_back(std::move(y));
    tail->operands.push_back(std::move(last));
    join->operands.push_back(std::move(first));
    join->operands.push_back(std::move(tail));
    return join;
  }

  // A sign stands only before the first term and covers that whole term: "-a * b" is -(a * b),
  // while "-a + b" is (-a) + b.
  ExprPtr Simple() {
    ExprPtr left;
    if (Is(Tok::Plus) || Is(Tok::Minus)) {
      auto node = Node(ExprKind::Unary, token_.at);
      node->op = token_.kind;
      node->op_at = token_.at;
      Advance();
      node->operands.push_back(Term());
      left = std::move(node);
    } else {
      left = Term();
    }
    return Chain(std::move(left), {Tok::Plus, Tok::Minus, Tok::Or, Tok::Xor}, &Parser::Term);
  }

  // 'and' and the shifts stand on the level of '*', which is why comparisons joined by 'and' need
  // parentheses.
  ExprPtr Term() {
    return Chain(Factor(), {Tok::Star, Tok::Div, Tok::Mod, Tok::And, Tok::Shl, Tok::Shr},
                 &Parser::Factor);
  }

  // left op operand op operand ...: the operators of one precedence level,
  // grouped to the left. A long chain builds a deep tree, as nesting does.
  ExprPtr Chain(ExprPtr left, std::initializer_list<Tok> operators, ExprPtr (Parser::*operand)()) {
    int length = 0;
    while (IsOneOf(operators)) {
      // The loop itself does not recurse, but each operator puts the tree one level deeper on its
      // left, so the length is added to the nesting already there. After Abandon the token at hand
      // is end of file and the loop ends with this node.
      if (++length + depth_ > kMaxNesting && !abandoned_) {
        Error(token_.at, "expression too long: the program is refused");
        Abandon();
      }
      auto node = Node(ExprKind::Binary, left->at);
      node->op = token_.kind;
      node->op_at = token_.at;
      Advance();
      node->operands.push_back(std::move(left));
      node->operands.push_back((this->*operand)());
      left = std::move(node);
    }
    return left;
  }

  // Reads a single operand. On an error it reports, consumes nothing and returns a number node, so
  // that callers can use the result without testing for null.
  ExprPtr Factor() {
    Nest nest(*this);
    const Position at = token_.at;
    switch (token_.kind) {
      case Tok::Number: {
        auto node = Node(ExprKind::Number, at);
        node->value = token_.value;
        Advance();
        return node;
      }
      case Tok::String: {
        auto node = Node(ExprKind::String, at);
        node->text = token_.text;
        Advance();
        return node;
      }
      case Tok::True: Advance(); return Node(ExprKind::True, at);
      case Tok::False: Advance(); return Node(ExprKind::False, at);
      case Tok::Maxint: Advance(); return Node(ExprKind::Maxint, at);
      case Tok::Ident: {
        Name name = Identifier("");
        // A name with '(' is a call here; one without is read as a designator, even if it should
        // name a function.
        if (Accept(Tok::LeftParen)) {
          auto node = Node(ExprKind::Call, at);
          node->name = std::move(name);
          do node->operands.push_back(Expression());
          while (Accept(Tok::Comma));
          Expect(Tok::RightParen, "after the arguments");
          return node;
        }
        return DesignatorAfter(std::move(name));
      }
      case Tok::LeftParen: {
        Advance();
        ExprPtr inner = Expression();
        Expect(Tok::RightParen, "to close '('");
        // No node records the parentheses: the grouping is held by the shape of the tree alone.
        return inner;
      }
      case Tok::Not: {
        Advance();
        auto node = Node(ExprKind::Unary, at);
        node->op = Tok::Not;
        node->op_at = at;
        // Takes one factor, so "not a = b" reads as (not a) = b.
        node->operands.push_back(Factor());
        return node;
      }
      case Tok::Ord: {
        Advance();
        auto node = Node(ExprKind::Ord, at);
        Expect(Tok::LeftParen, "after 'ord'");
        node->operands.push_back(Expression());
        Expect(Tok::RightParen, "after the operand of 'ord'");
        return node;
      }
      case Tok::LeftBracket: {
        Advance();
        auto node = Node(ExprKind::SetConstructor, at);
        // "[]" is the empty set and has no operands. In "[1, 4..6]" the first operand is a plain
        // expression and the second a Range node with the two ends.
        if (!Is(Tok::RightBracket)) {
          do {
            ExprPtr element = Expression();
            if (Is(Tok::Range)) {
              auto range = Node(ExprKind::Range, element->at);
              range->op_at = token_.at;
              Advance();
              range->operands.push_back(std::move(element));
              range->operands.push_back(Expression());
              element = std::move(range);
            }
            node->operands.push_back(std::move(element));
          } while (Accept(Tok::Comma));
        }
        Expect(Tok::RightBracket, "at the end of the set");
        return node;
      }
      default:
        Error(at, "expected an expression, found " + Describe(token_));
        return Node(ExprKind::Number, at);
    }
  }

  // The name is already consumed; the token at hand is what follows it. Selectors are kept in the
  // order written: a[1, 2] has one with two indexes, a[1][2] has two.
  ExprPtr DesignatorAfter(Name name) {
    auto node = Node(ExprKind::Designator, name.at);
    node->name = std::move(name);
    for (;;) {
      if (Is(Tok::LeftBracket)) {
        Selector selector;
        selector.at = token_.at;
        Advance();
        do selector.indexes.push_back(Expression());
        while (Accept(Tok::Comma));
        Expect(Tok::RightBracket, "after the index");
        node->selectors.push_back(std::move(selector));
      } else if (Is(Tok::Point)) {
        Selector selector;
        selector.is_field = true;
        selector.at = token_.at;
        Advance();
        selector.field = Identifier("after '.'");
        node->selectors.push_back(std::move(selector));
      } else {
        return node;
      }
    }
  }

  Lexer lexer_;
  Diagnostics& diagnostics_;
  // The token at hand. The parsing methods decide by it, and only Advance replaces it once
  // ParseProgram has read the directives.
  Token token_;
  // Line of the token last taken, used for the end lines of bodies and blocks.
  int last_line_ = 1;
  Position previous_end_{0, 0};  // where the token before the one at hand ended
  // The token read ahead by Peek, taken over by the next Advance.
  std::optional<Token> peeked_;
  // Where the token at hand began when the last error was reported; without meaning until
  // had_error_ is set.
  Position error_token_;
  bool had_error_ = false;
  // Number of Nest objects alive, which is the depth of the recursion as it is limited.
  int depth_ = 0;
  bool abandoned_ = false;
  const Name* function_ = nullptr;  // the function whose body is parsed, if it is one
  bool took_program_end_ = false;    // a procedure's body, its 'end' left off, ran to the program's end
};

}  // namespace

// Returns a tree even for a faulty program, and it may then hold null types, values or bodies.
// Nothing in the result says so; the errors are in diagnostics, which the caller has to ask first.
Program Parse(std::string_view source, Diagnostics& diagnostics) {
  return Parser(source, diagnostics).ParseProgram();
}

}  // namespace pram::pal
