// Runs parsed VBScript: the global code of each piece added, the procedures on request.
//
// State: the kept pieces of code (procedures point into them), the global variables, the added objects, the Err
// state; during a call, the frame chain on the C++ stack (frame_ is the innermost, global_ the outermost).
// Reset drops all of it; pieces are only ever added, so a Procedure pointer stays valid until Reset.
//
// Bounds, each checked where the resource is spent, so a script cannot hang, crash or exhaust the server:
//  1. steps: every statement, loop turn and procedure call counts; past maxSteps the call ends;
//  2. depth: procedure calls nest at most maxCallDepth deep; the C++ stack used below the call's entry stays under
//     a fixed budget and clear of the thread's stack end (expression and block nesting are bounded by the parser,
//     so the recursion between two checks is bounded too);
//  3. memory: every text or array the script makes or copies is counted (maxMemory bytes per call; the count only
//     grows, so it bounds what is live as well).
// Running past a bound is an error the script cannot trap (On Error Resume Next does not continue past it).
#pragma once

#include "ErrState.h"
#include "Frame.h"
#include "ParsedCode.h"
#include "RuntimeError.h"
#include "ValueOps.h"

#include <Base/Locale.h>
#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>
#include <Script/ScriptLimits.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Interpreter {
 public:
  Interpreter() = default;

  void SetLocale(LCID lcid) { ops_ = ValueOps(lcid); lcid_ = lcid; }
  void SetLimits(const ScriptLimits& limits) { limits_ = limits; }
  void Reset();
  // Keeps the code and runs its global statements. Its procedures' names must be new (the caller checks). Throws
  // RuntimeError.
  void Load(ParsedCode code);
  void AddObject(const std::string& name, IDispatch* object);
  const Procedure* FindProcedure(const std::string& name) const;
  std::vector<const Procedure*> Procedures() const;
  // Throws RuntimeError.
  VariantValue Run(const Procedure& procedure, std::vector<VariantValue> args);
  VariantValue Evaluate(const Expr& expr);

 private:
  enum class Flow { Normal, ExitFor, ExitDo, ExitProcedure };
  struct Budget;

  void Begin();
  void Step();
  void CheckStack() const;
  void Charge(const VARIANT& value);
  void ChargeBytes(uint64_t bytes);

  Flow ExecBlock(const Block& block);
  Flow ExecStatement(const Stmt& s);
  Flow ExecIf(const Stmt& s);
  Flow ExecSelect(const Stmt& s);
  Flow ExecFor(const Stmt& s);
  Flow ExecForEach(const Stmt& s);
  Flow ExecDo(const Stmt& s);
  Flow ExecWith(const Stmt& s);
  void ExecAssign(const Stmt& s);
  void ExecDim(const Stmt& s);
  void Trap(const RuntimeError& e);

  VariantValue Eval(const Expr& e);
  VariantValue EvalName(const Expr& e);
  VariantValue EvalMember(const Expr& e, std::vector<VariantValue>* args);
  VariantValue EvalCall(const Expr& e);
  VariantValue CallProcedure(const Procedure& proc, const Expr* call, std::vector<VariantValue>* values);
  VariantValue CallErr(const std::string& member, std::vector<VariantValue>& args);
  VariantValue Index(const VARIANT& target, std::vector<VariantValue>& args, const std::u16string& name);
  std::vector<VariantValue> EvalArgs(const Expr& call);
  VariantValue DefaultValue(VariantValue value);
  VARIANT* ArrayElement(VARIANT* array, std::vector<VariantValue>& args);

  VARIANT* Lookup(const Expr& name);
  // declare: Dim and Const, which Option Explicit allows.
  VARIANT* LookupForWrite(const Expr& name, bool declare = false);
  bool IsErrName(const Expr& e);

  std::vector<std::unique_ptr<ParsedCode>> code_;
  std::unordered_map<std::string, const Procedure*> procedures_;
  std::unordered_map<std::string, VariantValue> globals_;
  std::unordered_map<std::string, ComPtr<IDispatch>> objects_;
  bool optionExplicit_ = false;

  ValueOps ops_{LOCALE_USER_DEFAULT};
  LCID lcid_ = LOCALE_USER_DEFAULT;
  ScriptLimits limits_;
  ErrState err_;
  Frame global_;
  Frame* frame_ = &global_;
  uint64_t steps_ = 0;
  uint64_t bytes_ = 0;
  uint32_t callDepth_ = 0;
  const char* stackBase_ = nullptr;
  const char* stackLimit_ = nullptr;
  int line_ = 0;
  int column_ = 0;
};
