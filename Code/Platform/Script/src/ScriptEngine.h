// The control's engine: lexes, parses and runs code on the Interpreter and turns compilation and run-time
// errors into the control's ScriptError.
#pragma once

#include "Interpreter.h"

#include <Script/ScriptError.h>
#include <Script/ScriptProcedure.h>

#include <string>
#include <string_view>
#include <vector>

struct SyntaxError;

class ScriptEngine {
 public:
  void SetLocale(LCID lcid);
  void SetLimits(const ScriptLimits& limits) { interpreter_.SetLimits(limits); }
  void Reset();
  HRESULT AddCode(std::u16string_view code);
  HRESULT AddObject(std::u16string_view name, IDispatch* object);
  std::vector<ScriptProcedure> Procedures() const;
  HRESULT Run(std::u16string_view name, SAFEARRAY* args, VARIANT* result);
  HRESULT Eval(std::u16string_view expression, VARIANT* result);
  const ScriptError& Error() const { return error_; }
  void ClearError() { error_ = ScriptError(); }

 private:
  template <class Body>
  HRESULT Guard(Body&& body);
  HRESULT AddObjectUnguarded(std::u16string_view name, IDispatch* object);
  HRESULT AddCodeUnguarded(std::u16string_view code);
  HRESULT RunUnguarded(std::u16string_view name, SAFEARRAY* args, VARIANT* result);
  HRESULT EvalUnguarded(std::u16string_view expression, VARIANT* result);
  HRESULT Fail(const SyntaxError& e, std::u16string_view code);
  HRESULT Fail(const RuntimeError& e, std::u16string_view code);
  HRESULT Fail(HRESULT hr, LONG number, std::u16string description);

  Interpreter interpreter_;
  LCID lcid_ = LOCALE_USER_DEFAULT;
  ScriptError error_;
  // The text of each piece added, for the source line of a run-time error: pieces are numbered from their own
  // first line, so the last piece added is the best guess for errors in its global code.
  std::u16string lastCode_;
};
