#include "ScriptErrorObject.h"

#include "ScriptControlObject.h"
#include "TypeLib.h"

#include <Com/OleAuto.h>

namespace {

HRESULT Text(const std::u16string& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT Number(LONG value, LONG* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

}  // namespace

ScriptErrorObject::ScriptErrorObject() : CvDispatchImpl<IScriptError>(CvTypeLib_ScriptControlLib()) {}

const CvInterfaceEntry* ScriptErrorObject::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<ScriptErrorObject, IScriptError>(),
                                           CvEntryAs<ScriptErrorObject, IScriptError>(IID_IDispatch), CvEndEntry()};
  return table;
}

HRESULT ScriptErrorObject::Make(ScriptControlObject* control, IScriptError** out) {
  *out = nullptr;
  ComPtr<IScriptError> made;
  HRESULT hr = CvCreator<ScriptErrorObject>::CreateInstance(nullptr, IID_IScriptError, reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return hr;
  auto* self = static_cast<ScriptErrorObject*>(made.Get());
  self->owner_ = static_cast<IScriptControl*>(control);
  self->control_ = control;
  *out = made.Detach();
  return S_OK;
}

HRESULT ScriptErrorObject::get_Number(LONG* number) { return Number(control_->Control().Error().number, number); }
HRESULT ScriptErrorObject::get_Source(BSTR* source) { return Text(control_->Control().Error().source, source); }
HRESULT ScriptErrorObject::get_Description(BSTR* description) {
  return Text(control_->Control().Error().description, description);
}
HRESULT ScriptErrorObject::get_HelpFile(BSTR* helpFile) { return Text(std::u16string(), helpFile); }
HRESULT ScriptErrorObject::get_HelpContext(LONG* helpContext) { return Number(0, helpContext); }
HRESULT ScriptErrorObject::get_Text(BSTR* text) { return Text(control_->Control().Error().text, text); }
HRESULT ScriptErrorObject::get_Line(LONG* line) { return Number(control_->Control().Error().line, line); }
HRESULT ScriptErrorObject::get_Column(LONG* column) { return Number(control_->Control().Error().column, column); }

HRESULT ScriptErrorObject::Clear() {
  control_->Control().ClearError();
  return S_OK;
}
