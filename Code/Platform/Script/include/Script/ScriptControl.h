// The script control: loads VBScript code and runs its procedures or evaluates expressions, in the calling
// thread, under ScriptLimits. Scripts reach the outside only through the IDispatch objects given to AddObject or
// passed to Run; there is no CreateObject, GetObject, file, process or network access, and no user interface.
#pragma once

#include <Base/Export.h>
#include <Com/AutomationTypes.h>
#include <Script/ScriptError.h>
#include <Script/ScriptLimits.h>
#include <Script/ScriptProcedure.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

CV_BEGIN_EXPORTS

class ScriptEngine;

class ScriptControl {
 public:
  ScriptControl();
  ~ScriptControl();
  ScriptControl(const ScriptControl&) = delete;
  ScriptControl& operator=(const ScriptControl&) = delete;

  // Only "VBScript" (any case) is known; anything else is E_INVALIDARG.
  HRESULT SetLanguage(std::u16string_view language);
  const std::u16string& Language() const { return language_; }
  // Kept for the callers that set it; a script never shows user interface either way.
  void SetAllowUI(bool allow) { allowUI_ = allow; }
  bool AllowUI() const { return allowUI_; }
  // The locale of conversions between text, numbers and dates (LOCALE_USER_DEFAULT unless set).
  void SetLocale(LCID lcid);
  void SetLimits(const ScriptLimits& limits);

  // Forgets all code, variables and objects.
  HRESULT Reset();
  // Parses the code (a syntax error adds nothing and is reported with its line and column), then runs its
  // statements outside procedures.
  HRESULT AddCode(std::u16string_view code);
  // Makes the object a global name of the scripts.
  HRESULT AddObject(std::u16string_view name, IDispatch* object);
  std::vector<ScriptProcedure> Procedures() const;
  // Runs a procedure with the arguments of a one-dimensional SAFEARRAY of VARIANT (null: none). The result of a
  // Function goes to *result when result is not null.
  HRESULT Run(std::u16string_view name, SAFEARRAY* args, VARIANT* result);
  HRESULT Eval(std::u16string_view expression, VARIANT* result);
  HRESULT ExecuteStatement(std::u16string_view statement);

  // The error of the last failed call (hr S_OK after a call that succeeded).
  const ScriptError& Error() const;
  void ClearError();

 private:
  std::unique_ptr<ScriptEngine> engine_;
  std::u16string language_ = u"VBScript";
  bool allowUI_ = false;
};

CV_END_EXPORTS
