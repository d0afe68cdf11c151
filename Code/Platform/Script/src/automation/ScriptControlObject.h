// The script control as a COM class: IScriptControl over a ScriptControl, in the apartment that created it.
// A failed call returns the script's HRESULT and sets error information with the script error's description.
#pragma once

#include <Com/DispatchImpl.h>
#include <Com/ObjectRoot.h>
#include <Script/ScriptControl.h>
#include <ScriptCom/ScriptControl.h>

class ScriptControlObject : public CvObjectRoot, public CvDispatchImpl<IScriptControl>, public ISupportErrorInfo {
 public:
  ScriptControlObject();
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT get_Language(BSTR* language) override;
  HRESULT put_Language(BSTR language) override;
  HRESULT get_AllowUI(VARIANT_BOOL* allow) override;
  HRESULT put_AllowUI(VARIANT_BOOL allow) override;
  HRESULT get_Error(IScriptError** error) override;
  HRESULT get_Procedures(IScriptProcedureCollection** procedures) override;
  HRESULT AddObject(BSTR name, IDispatch* object, VARIANT_BOOL addMembers) override;
  HRESULT Reset() override;
  HRESULT AddCode(BSTR code) override;
  HRESULT Eval(BSTR expression, VARIANT* result) override;
  HRESULT ExecuteStatement(BSTR statement) override;
  HRESULT Run(BSTR procedureName, SAFEARRAY** parameters, VARIANT* result) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  ScriptControl& Control() { return control_; }

 private:
  // hr of a call into the control: on failure, the control's error as error information.
  HRESULT Report(HRESULT hr);

  ScriptControl control_;
};
