// The control's procedures as a collection: the procedures of the code when it was asked for.
#pragma once

#include <Com/DispatchImpl.h>
#include <Com/ObjectRoot.h>
#include <Script/ScriptProcedure.h>
#include <ScriptCom/ScriptControl.h>

#include <vector>

class ScriptProceduresObject : public CvObjectRoot, public CvDispatchImpl<IScriptProcedureCollection> {
 public:
  ScriptProceduresObject();
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  static HRESULT Make(std::vector<ScriptProcedure> procedures, IScriptProcedureCollection** out);

  HRESULT get__NewEnum(IUnknown** enumerator) override;
  HRESULT get_Item(VARIANT index, IScriptProcedure** procedure) override;
  HRESULT get_Count(LONG* count) override;

 private:
  // The enumerator over new procedure objects; the caller owns *enumerator.
  HRESULT NewEnum(IUnknown** enumerator);

  std::vector<ScriptProcedure> procedures_;
};
