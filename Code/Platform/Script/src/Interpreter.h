// Runs parsed VBScript: the global code of each piece added, the procedures on request. Every statement and
// call counts against ScriptLimits; running past a limit ends the call with an error the script cannot trap.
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
  // Keeps the code and runs its global statements. Throws RuntimeError.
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
