// The syntax tree the parser builds: declarations, statements and
// expressions of a PAL program, each with its source position.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/diagnostics.h"
#include "compiler/lexer.h"

namespace pram::pal {

struct Expr;
struct Stmt;
struct TypeNode;
struct Decls;
using ExprPtr = std::unique_ptr<Expr>;
using StmtPtr = std::unique_ptr<Stmt>;
using TypeNodePtr = std::unique_ptr<TypeNode>;

struct Name {
  std::string key;       // lower case
  std::string spelling;  // as written
  Position at;
};

// x[e, f].g: the name, then index lists and fields in order.
struct Selector {
  bool is_field = false;
  std::vector<ExprPtr> indexes;
  Name field;
  Position at;
};

enum class ExprKind : uint8_t {
  Number, True, False, Maxint, String,  // String: only as a write item or constant
  Designator,                           // a name with selectors, a constant, a call without arguments
  Call,                                 // f(args)
  Unary,                                // op: Minus, Plus, Not
  Binary,                               // op: the operator token
  Ord,
  SetConstructor,                       // elements: Range nodes or expressions
  Range,                                // a..b inside a set constructor
};

struct Expr {
  ExprKind kind = ExprKind::Number;
  Position at;     // where the expression begins
  Position op_at;  // Unary, Binary, Range: the operator
  Tok op = Tok::EndOfFile;
  uint32_t value = 0;  // Number
  std::string text;    // String
  Name name;           // Designator, Call
  std::vector<Selector> selectors;
  std::vector<ExprPtr> operands;  // Unary/Ord: 1; Binary/Range: 2; Call: arguments; set: elements
};

enum class TypeKind : uint8_t { Integer, Boolean, Named, Array, Record, Set };

struct FieldGroup {
  std::vector<Name> names;
  TypeNodePtr type;
};

struct TypeNode {
  TypeKind kind = TypeKind::Integer;
  Position at;
  Name name;                                          // Named
  std::vector<std::pair<ExprPtr, ExprPtr>> bounds;    // Array (one pair per dimension), Set (one)
  TypeNodePtr element;                                // Array
  std::vector<FieldGroup> fields;                     // Record
};

struct ConstDef {
  Name name;
  ExprPtr value;  // a String expression for a string constant
};

struct TypeDef {
  Name name;
  TypeNodePtr type;
};

struct VarDecl {
  std::vector<Name> names;
  TypeNodePtr type;
};

struct ParamGroup {
  bool by_reference = false;
  std::vector<Name> names;
  TypeNodePtr type;  // Integer, Boolean or Named
};

struct ProcDecl;

// Declarations in source order: each entry is one of the three kinds.
struct Decl {
  enum Kind : uint8_t { Const, Type, Var } kind = Const;
  ConstDef constant;
  TypeDef type;
  VarDecl var;
};

struct Decls {
  std::vector<Decl> list;
};

struct ProcDecl {
  bool elemental = false;
  bool is_function = false;
  bool forward = false;  // a heading with "forward"
  Name name;
  Position at;
  std::vector<ParamGroup> params;
  TypeNodePtr result;  // functions
  Decls decls;
  std::vector<std::unique_ptr<ProcDecl>> procs;
  StmtPtr body;  // a Compound; null for a forward heading
  int end_line = 0;
};

enum class StmtKind : uint8_t {
  Empty, Assign, Call, Compound, If, While, Repeat, For, Forall, Declare, Uncounted, Read,
  Readln, Write, Writeln, Halt, Break, Continue,
};

struct Stmt {
  StmtKind kind = StmtKind::Empty;
  Position at;
  bool any = false;       // if any, while any
  bool downto = false;    // for
  bool parens = false;    // readln(...), writeln(...)
  Name name;              // Call: the procedure; For/Forall: the variable
  ExprPtr target;         // Assign: a Designator
  ExprPtr value;          // Assign: the value; If/While/Repeat: the condition
  ExprPtr from, to;       // For/Forall
  std::vector<ExprPtr> args;  // Call arguments; Read/Write items
  std::vector<StmtPtr> body;  // Compound, Repeat: the statements; If: then, else; others: one
  Decls decls;                // Declare
  int end_line = 0;           // Compound, Declare: the line of 'end'
};

struct Program {
  Name name;
  std::optional<int> elemental_stack;  // {$E n}
  Decls decls;
  std::vector<std::unique_ptr<ProcDecl>> procs;
  StmtPtr body;
  int end_line = 0;
};

}  // namespace pram::pal
