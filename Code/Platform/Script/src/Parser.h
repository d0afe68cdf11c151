// Parses the tokens of one piece of VBScript code into procedures and global statements. Nesting of blocks and
// expressions is bounded, so neither parsing nor running a hostile text can exhaust the stack.
#pragma once

#include "ParsedCode.h"
#include "Token.h"

#include <map>
#include <string>
#include <vector>

class Parser {
 public:
  static constexpr int kMaxNesting = 64;      // blocks inside blocks, parentheses inside parentheses
  static constexpr int kMaxExprDepth = 256;   // operators in one expression tree, counted along its deepest path

  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}
  // Throws SyntaxError.
  ParsedCode ParseProgram();
  // A lone expression (the control's Eval).
  ExprPtr ParseLoneExpression();

 private:
  const Token& Cur() const { return tokens_[pos_]; }
  const Token& Next() const { return tokens_[pos_ + 1 < tokens_.size() ? pos_ + 1 : pos_]; }
  bool At(const char* word) const { return Cur().Is(word); }
  bool Accept(const char* word);
  void Expect(const char* word, LONG number, const char16_t* description);
  bool AtEndOfStatement() const { return Cur().kind == TokenKind::EndOfStatement || Cur().kind == TokenKind::End; }
  void ExpectEndOfStatement();
  void SkipSeparators();
  [[noreturn]] void Fail(LONG number, const char16_t* description) const;
  [[noreturn]] void FailAt(int line, int column, LONG number, const char16_t* description) const;
  void Enter();
  void Leave() { --nesting_; }
  std::string ExpectName();

  std::unique_ptr<Procedure> ParseProcedure(bool isFunction);
  // Statements up to one of the enders; number and missing: the error when the block ends otherwise.
  Block ParseBlock(std::initializer_list<const char*> enders, LONG number, const char16_t* missing);
  StmtPtr ParseStatement();
  StmtPtr ParseInlineStatement();
  StmtPtr NewStmt(StmtKind kind) const;
  StmtPtr ParseDim(StmtKind kind);
  StmtPtr ParseConst();
  StmtPtr ParseIf();
  void ParseInlineStatements(Block* into, bool stopAtElse);
  StmtPtr ParseSelect();
  StmtPtr ParseFor();
  StmtPtr ParseDo();
  StmtPtr ParseWhile();
  StmtPtr ParseExit();
  StmtPtr ParseOnError();
  StmtPtr ParseWith();
  StmtPtr ParseAssignOrCall(bool isSet, bool isCall);

  ExprPtr ParseExpr();
  ExprPtr ParseBinaryLevel(int level);
  ExprPtr ParseNot();
  ExprPtr ParseUnary();
  ExprPtr ParsePow();
  ExprPtr ParsePostfix();
  ExprPtr ParsePrimary();
  void ParseArgs(Expr* call, const char* closer);
  ExprPtr MakeBinary(Op op, ExprPtr left, ExprPtr right, const Token& at);
  ExprPtr MakeUnary(Op op, ExprPtr operand, const Token& at);
  ExprPtr NewExpr(ExprKind kind, const Token& at) const;

  void ResolveProcedure(Procedure* proc);
  void ResolveBlock(Block& block, const std::map<std::string, int>& slots);
  void ResolveExpr(Expr* expr, const std::map<std::string, int>& slots);

  std::vector<Token> tokens_;
  size_t pos_ = 0;
  int nesting_ = 0;
  Procedure* current_ = nullptr;
  bool optionExplicit_ = false;
  int withDepth_ = 0;  // With blocks around the current statement
};
