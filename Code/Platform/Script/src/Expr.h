// An expression of the parsed script. Names are resolved after a procedure is parsed: a parameter or local
// gets its frame slot; anything else is looked up by name when it runs.
#pragma once

#include <Com/VariantValue.h>

#include <memory>
#include <string>
#include <vector>

enum class ExprKind {
  Literal,  // value
  Name,     // name (slot >= 0: the frame's slot)
  Member,   // object.name
  Call,     // target(args): a call, an array index or a default member
  Unary,    // op operand
  Binary,   // left op right
  WithObject,  // the object of the innermost With block (".name" inside it)
};

enum class Op {
  None, Neg, Not, Add, Sub, Mul, Div, IntDiv, Mod, Pow, Concat,
  Eq, Ne, Lt, Le, Gt, Ge, Is, And, Or, Xor, Eqv, Imp,
};

struct Expr {
  ExprKind kind = ExprKind::Literal;
  Op op = Op::None;
  VariantValue value;
  std::string name;  // folded
  std::u16string spelling;
  int slot = -1;
  bool hasParens = false;  // Call: written with parentheses
  std::unique_ptr<Expr> target;  // Member object, Call target, Unary operand, Binary left
  std::unique_ptr<Expr> right;
  std::vector<std::unique_ptr<Expr>> args;
  int line = 0;
  int column = 0;
  int depth = 1;  // of the tree below, bounded by the parser so that evaluating it cannot exhaust the stack
};
using ExprPtr = std::unique_ptr<Expr>;
