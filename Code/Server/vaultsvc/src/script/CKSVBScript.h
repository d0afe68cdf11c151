// CKSVBScript: runs VBScript code the vault holds (a document type's revision-number function) through the
// platform's script control, created by its ProgID "MSScriptControl.ScriptControl". The control runs scripts in the
// calling thread within bounds of steps, call depth and memory, and gives them no object creation, file, process or
// network access: a script reaches only the objects passed to Run.
//
// Created per use with new (one reference for the caller), given the creating object's module, used once:
// Initialize, AddCode, then CheckEntryPoint and Run any number of times. Not creatable by class ID. Script errors are
// raised as KSEDM_E_VBSCRIPTERROR in front of the control's own description, naming the line and column when the
// control knows them; the call returns the control's HRESULT. Threads: the creating apartment only.
#pragma once

#include "edm/CKSEDMBase.h"

#include <Com/ComPtr.h>

struct IScriptControl;

namespace edm {

class CKSVBScript final : public CKSEDMBase {
 public:
  explicit CKSVBScript(IUnknown* module);

  // Creates the script control with the language "VBScript" and the given user-interface permission (a script
  // never shows user interface either way). E_UNEXPECTED for a second call; KSOM_E_CLASSNOTREGISTERED naming the
  // ProgID when the control is not registered; the creation failure followed by KSOM_E_CANNOTCREATEINSTANCE.
  HRESULT Initialize(int allowUserInterface);
  // Replaces the loaded code with code and runs its statements outside procedures. A syntax error adds nothing.
  HRESULT AddCode(BSTR code);
  // S_OK when the loaded code has a procedure name with argumentCount parameters that is a Function when
  // isFunction is non-zero and a Sub otherwise; else KSEDM_E_PROCEDURENOTFOUND, KSEDM_E_UNEXPECTEDNUMARGS,
  // KSEDM_E_SUBEXPECTED or KSEDM_E_FUNCTIONEXPECTED. E_UNEXPECTED before Initialize and AddCode succeeded.
  HRESULT CheckEntryPoint(BSTR name, int argumentCount, int isFunction);
  // Runs procedure name with the objects arguments[0..argumentCount) (null entries pass Nothing). With result the
  // procedure must be a Function and its value lands in *result; without, a Sub.
  HRESULT Run(BSTR name, int argumentCount, IDispatch** arguments, VARIANT* result);

 protected:
  ~CKSVBScript() override;

 private:
  HRESULT ReportScriptError(HRESULT hr);
  template <class Call>
  HRESULT Guarded(Call&& call);

  ComPtr<IScriptControl> control_;
  bool codeReady_ = false;
};

}  // namespace edm
