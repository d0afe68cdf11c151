// The control's Error object: reads the control's last error live, and Clear clears it. Holds its control.
#pragma once

#include <Com/ComPtr.h>
#include <Com/DispatchImpl.h>
#include <Com/ObjectRoot.h>
#include <ScriptCom/ScriptControl.h>

class ScriptControlObject;

class ScriptErrorObject : public CvObjectRoot, public CvDispatchImpl<IScriptError> {
 public:
  ScriptErrorObject();
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  static HRESULT Make(ScriptControlObject* control, IScriptError** out);

  HRESULT get_Number(LONG* number) override;
  HRESULT get_Source(BSTR* source) override;
  HRESULT get_Description(BSTR* description) override;
  HRESULT get_HelpFile(BSTR* helpFile) override;
  HRESULT get_HelpContext(LONG* helpContext) override;
  HRESULT get_Text(BSTR* text) override;
  HRESULT get_Line(LONG* line) override;
  HRESULT get_Column(LONG* column) override;
  HRESULT Clear() override;

 private:
  ComPtr<IScriptControl> owner_;
  ScriptControlObject* control_ = nullptr;
};
