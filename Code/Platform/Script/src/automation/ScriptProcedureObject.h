// One procedure of the control's code: name, argument count, whether it returns a value.
#pragma once

#include <Com/DispatchImpl.h>
#include <Com/ObjectRoot.h>
#include <Script/ScriptProcedure.h>
#include <ScriptCom/ScriptControl.h>

class ScriptProcedureObject : public CvObjectRoot, public CvDispatchImpl<IScriptProcedure> {
 public:
  ScriptProcedureObject();
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  static HRESULT Make(const ScriptProcedure& procedure, IScriptProcedure** out);

  HRESULT get_Name(BSTR* name) override;
  HRESULT get_NumArgs(LONG* count) override;
  HRESULT get_HasReturnValue(VARIANT_BOOL* hasReturnValue) override;

 private:
  ScriptProcedure procedure_;
};
