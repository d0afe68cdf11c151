#include "Parser.h"

#include "SyntaxError.h"

#include <algorithm>
#include <set>

namespace {

// Words that cannot name a variable or procedure.
const std::set<std::string>& Reserved() {
  static const std::set<std::string> words = {
      "and", "byref", "byval", "call", "case", "class", "const", "dim", "do", "each", "else", "elseif", "empty",
      "end", "eqv", "erase", "error", "exit", "explicit", "false", "for", "function", "get", "goto", "if", "imp",
      "in", "is", "let", "loop", "me", "mod", "new", "next", "not", "nothing", "null", "on", "option", "or",
      "preserve", "private", "property", "public", "redim", "rem", "resume", "select", "set", "step", "sub",
      "then", "to", "true", "until", "wend", "while", "with", "xor"};
  return words;
}

struct LevelOp {
  const char* word;
  Op op;
};

// Binary operators from the loosest binding up; comparisons share one level.
const std::vector<std::vector<LevelOp>>& Levels() {
  static const std::vector<std::vector<LevelOp>> levels = {
      {{"imp", Op::Imp}},
      {{"eqv", Op::Eqv}},
      {{"xor", Op::Xor}},
      {{"or", Op::Or}},
      {{"and", Op::And}},
      {},  // Not
      {{"=", Op::Eq}, {"<>", Op::Ne}, {"<", Op::Lt}, {">", Op::Gt}, {"<=", Op::Le}, {">=", Op::Ge}, {"is", Op::Is}},
      {{"&", Op::Concat}},
      {{"+", Op::Add}, {"-", Op::Sub}},
      {{"mod", Op::Mod}},
      {{"\\", Op::IntDiv}},
      {{"*", Op::Mul}, {"/", Op::Div}},
  };
  return levels;
}
constexpr int kNotLevel = 5;

}  // namespace

void Parser::Fail(LONG number, const char16_t* description) const {
  throw SyntaxError{number, description, Cur().line, Cur().column};
}

void Parser::FailAt(int line, int column, LONG number, const char16_t* description) const {
  throw SyntaxError{number, description, line, column};
}

void Parser::Enter() {
  if (++nesting_ > kMaxNesting) Fail(1002, u"Syntax error: nesting too deep");
}

bool Parser::Accept(const char* word) {
  if (!At(word)) return false;
  ++pos_;
  return true;
}

void Parser::Expect(const char* word, LONG number, const char16_t* description) {
  if (!Accept(word)) Fail(number, description);
}

void Parser::ExpectEndOfStatement() {
  if (!AtEndOfStatement()) Fail(1025, u"Expected end of statement");
}

void Parser::SkipSeparators() {
  while (Cur().kind == TokenKind::EndOfStatement) ++pos_;
}

std::string Parser::ExpectName() {
  if (Cur().kind != TokenKind::Name || Reserved().count(Cur().text)) Fail(1010, u"Expected identifier");
  return tokens_[pos_++].text;
}

ExprPtr Parser::NewExpr(ExprKind kind, const Token& at) const {
  auto e = std::make_unique<Expr>();
  e->kind = kind;
  e->line = at.line;
  e->column = at.column;
  return e;
}

StmtPtr Parser::NewStmt(StmtKind kind) const {
  auto s = std::make_unique<Stmt>();
  s->kind = kind;
  s->line = Cur().line;
  s->column = Cur().column;
  return s;
}

ParsedCode Parser::ParseProgram() {
  ParsedCode code;
  for (;;) {
    SkipSeparators();
    if (Cur().kind == TokenKind::End) break;
    Accept("public") || Accept("private");
    if (At("function") || At("sub")) {
      bool isFunction = At("function");
      ++pos_;
      auto proc = ParseProcedure(isFunction);
      for (const auto& other : code.procedures) {
        if (other->name == proc->name) FailAt(proc->line, proc->column, 1041, u"Name redefined");
      }
      code.procedures.push_back(std::move(proc));
      continue;
    }
    if (At("option")) {
      ++pos_;
      Expect("explicit", 1002, u"Syntax error");
      optionExplicit_ = true;
      ExpectEndOfStatement();
      continue;
    }
    code.global.push_back(ParseStatement());
    ExpectEndOfStatement();
  }
  code.optionExplicit = optionExplicit_;
  return code;
}

ExprPtr Parser::ParseLoneExpression() {
  SkipSeparators();
  auto e = ParseExpr();
  SkipSeparators();
  if (Cur().kind != TokenKind::End) Fail(1025, u"Expected end of statement");
  return e;
}

std::unique_ptr<Procedure> Parser::ParseProcedure(bool isFunction) {
  auto proc = std::make_unique<Procedure>();
  proc->line = Cur().line;
  proc->column = Cur().column;
  proc->isFunction = isFunction;
  proc->spelling = Cur().spelling;
  proc->name = ExpectName();
  proc->slots.push_back(proc->name);
  if (Accept("(")) {
    while (!At(")")) {
      bool byRef = true;
      if (Accept("byval")) {
        byRef = false;
      } else {
        Accept("byref");
      }
      const Token& at = Cur();
      std::string name = ExpectName();
      if (std::find(proc->slots.begin() + 1, proc->slots.end(), name) != proc->slots.end()) {
        FailAt(at.line, at.column, 1041, u"Name redefined");
      }
      proc->slots.push_back(name);
      proc->byRef.push_back(byRef);
      if (Accept("(")) Expect(")", 1006, u"Expected ')'");
      if (!Accept(",")) break;
    }
    Expect(")", 1006, u"Expected ')'");
  }
  ExpectEndOfStatement();
  current_ = proc.get();
  proc->body = ParseBlock({"end"}, 1014, u"Expected 'End'");
  current_ = nullptr;
  Expect("end", 1014, u"Expected 'End'");
  if (!Accept(isFunction ? "function" : "sub")) {
    Fail(isFunction ? 1015 : 1016, isFunction ? u"Expected 'Function'" : u"Expected 'Sub'");
  }
  ExpectEndOfStatement();
  ResolveProcedure(proc.get());
  return proc;
}

Block Parser::ParseBlock(std::initializer_list<const char*> enders, LONG number, const char16_t* missing) {
  static const char* const kClosers[] = {"end", "next", "loop", "wend", "case", "else", "elseif"};
  Enter();
  Block block;
  for (;;) {
    SkipSeparators();
    if (Cur().kind == TokenKind::End) Fail(number, missing);
    bool ended = false;
    for (const char* e : enders) ended = ended || At(e);
    if (ended) break;
    // Another block's end here means this block's end is missing.
    for (const char* closer : kClosers) {
      if (At(closer)) Fail(number, missing);
    }
    if (At("function") || At("sub")) Fail(1024, u"Expected statement");
    block.push_back(ParseStatement());
    ExpectEndOfStatement();
  }
  Leave();
  return block;
}

StmtPtr Parser::ParseStatement() {
  const Token& t = Cur();
  if (withDepth_ > 0 && t.Is(".")) return ParseAssignOrCall(false, false);
  if (t.kind != TokenKind::Name) Fail(1024, u"Expected statement");
  if (At("dim")) {
    ++pos_;
    return ParseDim(StmtKind::Dim);
  }
  if (At("public") || At("private")) {
    ++pos_;
    if (At("const")) return ParseConst();
    return ParseDim(StmtKind::Dim);
  }
  if (At("redim")) {
    ++pos_;
    return ParseDim(StmtKind::ReDim);
  }
  if (At("const")) return ParseConst();
  if (At("if")) return ParseIf();
  if (At("select")) return ParseSelect();
  if (At("for")) return ParseFor();
  if (At("do")) return ParseDo();
  if (At("while")) return ParseWhile();
  if (At("exit")) return ParseExit();
  if (At("on")) return ParseOnError();
  if (At("with")) return ParseWith();
  if (At("erase")) {
    auto s = NewStmt(StmtKind::Erase);
    ++pos_;
    s->target = NewExpr(ExprKind::Name, Cur());
    s->target->spelling = Cur().spelling;
    s->target->name = ExpectName();
    return s;
  }
  if (At("set")) {
    ++pos_;
    return ParseAssignOrCall(true, false);
  }
  if (At("call")) {
    ++pos_;
    return ParseAssignOrCall(false, true);
  }
  if (At("let")) ++pos_;
  if (Reserved().count(t.text)) Fail(1024, u"Expected statement");
  return ParseAssignOrCall(false, false);
}

StmtPtr Parser::ParseDim(StmtKind kind) {
  auto s = NewStmt(kind);
  if (kind == StmtKind::ReDim && Accept("preserve")) s->isSet = true;
  do {
    DimItem item;
    item.name = NewExpr(ExprKind::Name, Cur());
    item.name->spelling = Cur().spelling;
    item.name->name = ExpectName();
    if (Accept("(")) {
      item.isArray = true;
      while (!At(")")) {
        item.bounds.push_back(ParseExpr());
        if (!Accept(",")) break;
      }
      Expect(")", 1006, u"Expected ')'");
    }
    if (kind == StmtKind::ReDim && !item.isArray) Fail(1005, u"Expected '('");
    if (current_ && kind == StmtKind::Dim) {
      auto& slots = current_->slots;
      if (std::find(slots.begin() + 1, slots.end(), item.name->name) != slots.end()) Fail(1041, u"Name redefined");
      slots.push_back(item.name->name);
    }
    s->items.push_back(std::move(item));
  } while (Accept(","));
  return s;
}

StmtPtr Parser::ParseConst() {
  ++pos_;  // Const
  auto block = NewStmt(StmtKind::If);  // a holder: one Const statement per name, run in order
  block->conditions.clear();
  Block consts;
  do {
    auto s = NewStmt(StmtKind::Const);
    s->target = NewExpr(ExprKind::Name, Cur());
    s->target->spelling = Cur().spelling;
    s->target->name = ExpectName();
    Expect("=", 1011, u"Expected '='");
    s->value = ParseExpr();
    if (current_) current_->slots.push_back(s->target->name);
    consts.push_back(std::move(s));
  } while (Accept(","));
  if (consts.size() == 1) return std::move(consts.front());
  // An If without conditions runs its one block: the Else.
  block->blocks.push_back(std::move(consts));
  return block;
}

StmtPtr Parser::ParseIf() {
  auto s = NewStmt(StmtKind::If);
  ++pos_;
  s->conditions.push_back(ParseExpr());
  Expect("then", 1017, u"Expected 'Then'");
  if (!AtEndOfStatement() || Cur().text == ":") {
    // The one-line form: statements to the end of the line, an optional Else part.
    if (Cur().kind == TokenKind::EndOfStatement) Fail(1024, u"Expected statement");
    Block then;
    ParseInlineStatements(&then, true);
    s->blocks.push_back(std::move(then));
    if (Accept("else")) {
      Block otherwise;
      ParseInlineStatements(&otherwise, false);
      s->blocks.push_back(std::move(otherwise));
    }
    Accept("end") && Accept("if");
    return s;
  }
  s->blocks.push_back(ParseBlock({"elseif", "else", "end"}, 1014, u"Expected 'End'"));
  while (At("elseif")) {
    ++pos_;
    s->conditions.push_back(ParseExpr());
    Expect("then", 1017, u"Expected 'Then'");
    s->blocks.push_back(ParseBlock({"elseif", "else", "end"}, 1014, u"Expected 'End'"));
  }
  if (Accept("else")) s->blocks.push_back(ParseBlock({"end"}, 1014, u"Expected 'End'"));
  Expect("end", 1014, u"Expected 'End'");
  Expect("if", 1012, u"Expected 'If'");
  return s;
}

void Parser::ParseInlineStatements(Block* into, bool stopAtElse) {
  Enter();
  for (;;) {
    if (stopAtElse && At("else")) break;
    if (At("end") && Next().Is("if")) break;
    into->push_back(ParseStatement());
    if (Cur().kind == TokenKind::EndOfStatement && Cur().text == ":") {
      ++pos_;
      if (AtEndOfStatement()) break;
      continue;
    }
    break;
  }
  Leave();
}

StmtPtr Parser::ParseSelect() {
  auto s = NewStmt(StmtKind::Select);
  ++pos_;
  Expect("case", 1021, u"Expected 'Case'");
  s->value = ParseExpr();
  ExpectEndOfStatement();
  SkipSeparators();
  while (Accept("case")) {
    CaseClause clause;
    if (Accept("else")) {
      clause.isElse = true;
    } else {
      do {
        CaseClause::Test test;
        if (Accept("is")) {
          static const std::pair<const char*, Op> kOps[] = {{"=", Op::Eq}, {"<>", Op::Ne}, {"<", Op::Lt},
                                                            {">", Op::Gt}, {"<=", Op::Le}, {">=", Op::Ge}};
          for (const auto& [word, op] : kOps) {
            if (Accept(word)) {
              test.op = op;
              break;
            }
          }
          if (test.op == Op::None) Fail(1002, u"Syntax error");
        }
        test.value = ParseExpr();
        if (test.op == Op::None && Accept("to")) test.upper = ParseExpr();
        clause.tests.push_back(std::move(test));
      } while (Accept(","));
    }
    clause.body = ParseBlock({"case", "end"}, 1014, u"Expected 'End'");
    bool wasElse = clause.isElse;
    s->cases.push_back(std::move(clause));
    if (wasElse) break;
  }
  Expect("end", 1014, u"Expected 'End'");
  Expect("select", 1022, u"Expected 'Select'");
  return s;
}

StmtPtr Parser::ParseFor() {
  ++pos_;
  bool each = Accept("each");
  auto s = NewStmt(each ? StmtKind::ForEach : StmtKind::For);
  s->target = NewExpr(ExprKind::Name, Cur());
  s->target->spelling = Cur().spelling;
  s->target->name = ExpectName();
  if (each) {
    Expect("in", 1046, u"Expected 'In'");
    s->value = ParseExpr();
  } else {
    Expect("=", 1011, u"Expected '='");
    s->value = ParseExpr();
    Expect("to", 1013, u"Expected 'To'");
    s->upper = ParseExpr();
    if (Accept("step")) s->step = ParseExpr();
  }
  ExpectEndOfStatement();
  s->body = ParseBlock({"next"}, 1020, u"Expected 'Next'");
  Expect("next", 1020, u"Expected 'Next'");
  if (!each && Cur().kind == TokenKind::Name && Cur().text == s->target->name) ++pos_;
  return s;
}

StmtPtr Parser::ParseDo() {
  auto s = NewStmt(StmtKind::Do);
  ++pos_;
  if (Accept("while")) {
    s->doKind = DoKind::WhileBefore;
    s->condition = ParseExpr();
  } else if (Accept("until")) {
    s->doKind = DoKind::UntilBefore;
    s->condition = ParseExpr();
  }
  ExpectEndOfStatement();
  s->body = ParseBlock({"loop"}, 1019, u"Expected 'Loop'");
  Expect("loop", 1019, u"Expected 'Loop'");
  if (s->doKind == DoKind::Forever) {
    if (Accept("while")) {
      s->doKind = DoKind::WhileAfter;
      s->condition = ParseExpr();
    } else if (Accept("until")) {
      s->doKind = DoKind::UntilAfter;
      s->condition = ParseExpr();
    }
  }
  return s;
}

StmtPtr Parser::ParseWhile() {
  auto s = NewStmt(StmtKind::Do);
  ++pos_;
  s->doKind = DoKind::WhileBefore;
  s->condition = ParseExpr();
  ExpectEndOfStatement();
  s->body = ParseBlock({"wend"}, 1018, u"Expected 'Wend'");
  Expect("wend", 1018, u"Expected 'Wend'");
  return s;
}

StmtPtr Parser::ParseExit() {
  auto s = NewStmt(StmtKind::Exit);
  ++pos_;
  if (Accept("for")) {
    s->exitKind = ExitKind::For;
  } else if (Accept("do")) {
    s->exitKind = ExitKind::Do;
  } else if (current_ && current_->isFunction && Accept("function")) {
    s->exitKind = ExitKind::Function;
  } else if (current_ && !current_->isFunction && Accept("sub")) {
    s->exitKind = ExitKind::Sub;
  } else {
    FailAt(s->line, s->column, 1039, u"Invalid 'exit' statement");
  }
  return s;
}

StmtPtr Parser::ParseOnError() {
  ++pos_;
  Expect("error", 1002, u"Syntax error");
  if (Accept("resume")) {
    auto s = NewStmt(StmtKind::OnErrorResumeNext);
    Expect("next", 1020, u"Expected 'Next'");
    return s;
  }
  auto s = NewStmt(StmtKind::OnErrorGoto0);
  Expect("goto", 1002, u"Syntax error");
  if (Cur().kind != TokenKind::Integer || Cur().integer != 0) Fail(1002, u"Syntax error");
  ++pos_;
  return s;
}

StmtPtr Parser::ParseWith() {
  auto s = NewStmt(StmtKind::With);
  ++pos_;
  s->value = ParseExpr();
  ExpectEndOfStatement();
  ++withDepth_;
  s->body = ParseBlock({"end"}, 1014, u"Expected 'End'");
  --withDepth_;
  Expect("end", 1014, u"Expected 'End'");
  Expect("with", 1002, u"Syntax error");
  return s;
}

StmtPtr Parser::ParseAssignOrCall(bool isSet, bool isCall) {
  auto s = NewStmt(StmtKind::Call);
  auto target = ParsePostfix();
  if (target->kind != ExprKind::Name && target->kind != ExprKind::Member && target->kind != ExprKind::Call) {
    Fail(1024, u"Expected statement");
  }
  if (!isCall && Accept("=")) {
    s->kind = StmtKind::Assign;
    s->isSet = isSet;
    s->target = std::move(target);
    s->value = ParseExpr();
    return s;
  }
  if (isSet) Fail(1011, u"Expected '='");
  if (!AtEndOfStatement() && !At("else") && !isCall) {
    // A call without parentheses: `obj.Method a, b` or `Proc x`.
    auto call = NewExpr(ExprKind::Call, Cur());
    call->target = std::move(target);
    ParseArgs(call.get(), nullptr);
    target = std::move(call);
  } else if (target->kind != ExprKind::Call) {
    auto call = NewExpr(ExprKind::Call, Cur());
    call->target = std::move(target);
    target = std::move(call);
  }
  s->target = std::move(target);
  return s;
}

// --- expressions

ExprPtr Parser::MakeBinary(Op op, ExprPtr left, ExprPtr right, const Token& at) {
  auto e = NewExpr(ExprKind::Binary, at);
  e->op = op;
  e->depth = std::max(left->depth, right->depth) + 1;
  if (e->depth > kMaxExprDepth) Fail(1002, u"Syntax error: expression too complex");
  e->target = std::move(left);
  e->right = std::move(right);
  return e;
}

ExprPtr Parser::MakeUnary(Op op, ExprPtr operand, const Token& at) {
  auto e = NewExpr(ExprKind::Unary, at);
  e->op = op;
  e->depth = operand->depth + 1;
  if (e->depth > kMaxExprDepth) Fail(1002, u"Syntax error: expression too complex");
  e->target = std::move(operand);
  return e;
}

ExprPtr Parser::ParseExpr() {
  Enter();
  auto e = ParseBinaryLevel(0);
  Leave();
  return e;
}

ExprPtr Parser::ParseBinaryLevel(int level) {
  const auto& levels = Levels();
  if (level >= static_cast<int>(levels.size())) return ParseUnary();
  if (level == kNotLevel) return ParseNot();
  auto left = ParseBinaryLevel(level + 1);
  for (;;) {
    Op found = Op::None;
    for (const auto& candidate : levels[level]) {
      if (At(candidate.word)) found = candidate.op;
    }
    if (found == Op::None) return left;
    Token at = Cur();
    ++pos_;
    auto right = ParseBinaryLevel(level + 1);
    left = MakeBinary(found, std::move(left), std::move(right), at);
  }
}

ExprPtr Parser::ParseNot() {
  if (At("not")) {
    Token at = Cur();
    ++pos_;
    Enter();
    auto operand = ParseNot();
    Leave();
    return MakeUnary(Op::Not, std::move(operand), at);
  }
  return ParseBinaryLevel(kNotLevel + 1);
}

ExprPtr Parser::ParseUnary() {
  if (At("-") || At("+")) {
    Token at = Cur();
    ++pos_;
    Enter();
    auto operand = ParseUnary();
    Leave();
    return at.text == "-" ? MakeUnary(Op::Neg, std::move(operand), at) : std::move(operand);
  }
  return ParsePow();
}

ExprPtr Parser::ParsePow() {
  auto left = ParsePostfix();
  while (At("^")) {
    Token at = Cur();
    ++pos_;
    ExprPtr right;
    if (At("-")) {
      Token minus = Cur();
      ++pos_;
      right = MakeUnary(Op::Neg, ParsePostfix(), minus);
    } else {
      right = ParsePostfix();
    }
    left = MakeBinary(Op::Pow, std::move(left), std::move(right), at);
  }
  return left;
}

ExprPtr Parser::ParsePostfix() {
  auto e = ParsePrimary();
  if (e->kind != ExprKind::Name && e->kind != ExprKind::Member && !(e->kind == ExprKind::Call && e->hasParens)) {
    return e;
  }
  for (;;) {
    if (At("(")) {
      Token at = Cur();
      ++pos_;
      auto call = NewExpr(ExprKind::Call, at);
      call->hasParens = true;
      call->depth = e->depth + 1;
      call->target = std::move(e);
      Enter();
      ParseArgs(call.get(), ")");
      Leave();
      Expect(")", 1006, u"Expected ')'");
      for (const auto& a : call->args) call->depth = std::max(call->depth, a ? a->depth + 1 : 1);
      if (call->depth > kMaxExprDepth) Fail(1002, u"Syntax error: expression too complex");
      e = std::move(call);
    } else if (At(".")) {
      ++pos_;
      if (Cur().kind != TokenKind::Name) Fail(1010, u"Expected identifier");
      auto member = NewExpr(ExprKind::Member, Cur());
      member->name = Cur().text;
      member->spelling = Cur().spelling;
      ++pos_;
      member->depth = e->depth + 1;
      if (member->depth > kMaxExprDepth) Fail(1002, u"Syntax error: expression too complex");
      member->target = std::move(e);
      e = std::move(member);
    } else {
      return e;
    }
  }
}

void Parser::ParseArgs(Expr* call, const char* closer) {
  if (closer && At(closer)) return;
  for (;;) {
    if (At(",")) {
      call->args.push_back(nullptr);  // an omitted argument
    } else {
      call->args.push_back(ParseExpr());
    }
    if (!Accept(",")) break;
    if ((closer && At(closer)) || AtEndOfStatement()) call->args.push_back(nullptr);
  }
}

ExprPtr Parser::ParsePrimary() {
  const Token& t = Cur();
  auto literal = [&](VariantValue v) {
    auto e = NewExpr(ExprKind::Literal, t);
    e->value = std::move(v);
    ++pos_;
    return e;
  };
  switch (t.kind) {
    case TokenKind::Integer: {
      if (t.integer >= -32768 && t.integer <= 32767) {
        VariantValue v;
        v.Ptr()->vt = VT_I2;
        v.Ptr()->iVal = static_cast<SHORT>(t.integer);
        return literal(std::move(v));
      }
      return literal(VariantValue(static_cast<LONG>(t.integer)));
    }
    case TokenKind::Float:
      return literal(VariantValue(t.number));
    case TokenKind::Date: {
      VariantValue v;
      v.Ptr()->vt = VT_DATE;
      v.Ptr()->date = t.number;
      return literal(std::move(v));
    }
    case TokenKind::String:
      return literal(VariantValue(t.spelling.c_str()));
    case TokenKind::Operator:
      if (t.text == "." && withDepth_ > 0) {
        // ".name" inside With: a member of the block's object.
        ++pos_;
        if (Cur().kind != TokenKind::Name) Fail(1010, u"Expected identifier");
        auto member = NewExpr(ExprKind::Member, Cur());
        member->name = Cur().text;
        member->spelling = Cur().spelling;
        member->target = NewExpr(ExprKind::WithObject, t);
        member->depth = 2;
        ++pos_;
        return member;
      }
      if (t.text == "(") {
        ++pos_;
        auto inner = ParseExpr();
        Expect(")", 1006, u"Expected ')'");
        return inner;
      }
      break;
    case TokenKind::Name: {
      if (t.text == "true" || t.text == "false") return literal(VariantValue(t.text == "true"));
      if (t.text == "empty") return literal(VariantValue());
      if (t.text == "null") {
        VariantValue v;
        v.Ptr()->vt = VT_NULL;
        return literal(std::move(v));
      }
      if (t.text == "nothing") {
        VariantValue v;
        v.Ptr()->vt = VT_DISPATCH;
        v.Ptr()->pdispVal = nullptr;
        return literal(std::move(v));
      }
      if (t.text == "new") Fail(1002, u"Syntax error: classes are not supported");
      if (Reserved().count(t.text)) Fail(1023, u"Expected expression");
      auto e = NewExpr(ExprKind::Name, t);
      e->name = t.text;
      e->spelling = t.spelling;
      ++pos_;
      return e;
    }
    default:
      break;
  }
  Fail(1023, u"Expected expression");
}

// --- names

void Parser::ResolveProcedure(Procedure* proc) {
  std::map<std::string, int> slots;
  for (size_t i = 0; i < proc->slots.size(); ++i) slots.emplace(proc->slots[i], static_cast<int>(i));
  ResolveBlock(proc->body, slots);
}

void Parser::ResolveBlock(Block& block, const std::map<std::string, int>& slots) {
  for (auto& s : block) {
    for (Expr* e : {s->target.get(), s->value.get(), s->upper.get(), s->step.get(), s->condition.get()}) {
      ResolveExpr(e, slots);
    }
    for (auto& c : s->conditions) ResolveExpr(c.get(), slots);
    for (auto& b : s->blocks) ResolveBlock(b, slots);
    for (auto& c : s->cases) {
      for (auto& test : c.tests) {
        ResolveExpr(test.value.get(), slots);
        ResolveExpr(test.upper.get(), slots);
      }
      ResolveBlock(c.body, slots);
    }
    for (auto& item : s->items) {
      ResolveExpr(item.name.get(), slots);
      for (auto& b : item.bounds) ResolveExpr(b.get(), slots);
    }
    ResolveBlock(s->body, slots);
  }
}

void Parser::ResolveExpr(Expr* e, const std::map<std::string, int>& slots) {
  if (!e) return;
  if (e->kind == ExprKind::Name) {
    auto it = slots.find(e->name);
    if (it != slots.end()) e->slot = it->second;
  }
  // Inside a procedure its own name in a call is the recursive call, not slot 0 (the Function's result).
  if (e->kind == ExprKind::Call && e->target->kind == ExprKind::Name) {
    ResolveExpr(e->target.get(), slots);
    if (e->target->slot == 0) e->target->slot = -1;
    for (auto& a : e->args) ResolveExpr(a.get(), slots);
    return;
  }
  if (e->kind != ExprKind::Member || e->target) ResolveExpr(e->target.get(), slots);
  ResolveExpr(e->right.get(), slots);
  for (auto& a : e->args) ResolveExpr(a.get(), slots);
}
