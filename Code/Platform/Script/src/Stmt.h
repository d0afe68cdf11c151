// A statement of the parsed script, with the place it starts for errors raised while it runs.
#pragma once

#include "Expr.h"

#include <memory>
#include <string>
#include <vector>

enum class StmtKind {
  Assign,      // target = value (isSet: Set target = value)
  Call,        // an expression run for its effect
  Dim,         // names with optional array bounds (ReDim: isSet = Preserve)
  ReDim,
  Const,       // target = value
  If,          // conditions[i] -> blocks[i]; a block past the conditions is Else
  Select,      // value; cases[i] of blocks[i]; isElse on the Case Else
  For,         // variable = from To to Step step
  ForEach,     // variable In value
  Do,          // doKind; condition
  Exit,        // exitKind
  OnErrorResumeNext,
  OnErrorGoto0,
  Erase,
  With,        // value: the object; body
};

enum class DoKind { Forever, WhileBefore, UntilBefore, WhileAfter, UntilAfter };
enum class ExitKind { For, Do, Function, Sub };

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

struct CaseClause {
  bool isElse = false;
  // Each test: a value (op None), a comparison "Is op value" (op set) or a range (value To upper).
  struct Test {
    Op op = Op::None;
    ExprPtr value;
    ExprPtr upper;
  };
  std::vector<Test> tests;
  Block body;
};

struct DimItem {
  ExprPtr name;  // a Name
  std::vector<ExprPtr> bounds;
  bool isArray = false;
};

struct Stmt {
  StmtKind kind;
  int line = 0;
  int column = 0;
  bool isSet = false;
  ExprPtr target;
  ExprPtr value;
  ExprPtr upper;
  ExprPtr step;
  ExprPtr condition;
  std::vector<ExprPtr> conditions;
  std::vector<Block> blocks;
  std::vector<CaseClause> cases;
  std::vector<DimItem> items;
  DoKind doKind = DoKind::Forever;
  ExitKind exitKind = ExitKind::For;
  Block body;
};
