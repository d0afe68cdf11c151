#include "ScriptControlObject.h"

#include "ScriptErrorObject.h"
#include "ScriptProceduresObject.h"
#include "TypeLib.h"

#include <Base/Boundary.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>

#include <string_view>

namespace {

std::u16string_view View(BSTR text) { return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view(); }

}  // namespace

ScriptControlObject::ScriptControlObject() : CvDispatchImpl<IScriptControl>(CvTypeLib_ScriptControlLib()) {}

const CvInterfaceEntry* ScriptControlObject::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<ScriptControlObject, IScriptControl>(),
                                           CvEntryAs<ScriptControlObject, IScriptControl>(IID_IDispatch),
                                           CvEntry<ScriptControlObject, ISupportErrorInfo>(), CvEndEntry()};
  return table;
}

HRESULT ScriptControlObject::Report(HRESULT hr) {
  if (SUCCEEDED(hr)) return hr;
  const ScriptError& e = control_.Error();
  if (e.hr == S_OK) return hr;
  return CvSetErrorInfo(hr, e.source.c_str(), e.description.c_str(), IID_IScriptControl);
}

HRESULT ScriptControlObject::get_Language(BSTR* language) {
  if (!language) return E_POINTER;
  *language = SysAllocString(control_.Language().c_str());
  return *language ? S_OK : E_OUTOFMEMORY;
}

HRESULT ScriptControlObject::put_Language(BSTR language) {
  HRESULT hr = control_.SetLanguage(View(language));
  if (FAILED(hr)) {
    return CvSetErrorInfo(hr, u"ScriptControl", u"Only the VBScript language is available", IID_IScriptControl);
  }
  return hr;
}

HRESULT ScriptControlObject::get_AllowUI(VARIANT_BOOL* allow) {
  if (!allow) return E_POINTER;
  *allow = control_.AllowUI() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT ScriptControlObject::put_AllowUI(VARIANT_BOOL allow) {
  control_.SetAllowUI(allow != VARIANT_FALSE);
  return S_OK;
}

HRESULT ScriptControlObject::get_Error(IScriptError** error) {
  if (!error) return E_POINTER;
  return ScriptErrorObject::Make(this, error);
}

HRESULT ScriptControlObject::get_Procedures(IScriptProcedureCollection** procedures) {
  if (!procedures) return E_POINTER;
  *procedures = nullptr;
  return CvComBoundary([&] { return ScriptProceduresObject::Make(control_.Procedures(), procedures); });
}

HRESULT ScriptControlObject::AddObject(BSTR name, IDispatch* object, VARIANT_BOOL addMembers) {
  if (addMembers != VARIANT_FALSE) {
    return CvSetErrorInfo(E_NOTIMPL, u"ScriptControl", u"An object's members cannot be added as global names",
                          IID_IScriptControl);
  }
  return Report(control_.AddObject(View(name), object));
}

HRESULT ScriptControlObject::Reset() { return control_.Reset(); }

HRESULT ScriptControlObject::AddCode(BSTR code) { return Report(control_.AddCode(View(code))); }

HRESULT ScriptControlObject::Eval(BSTR expression, VARIANT* result) {
  if (!result) return E_POINTER;
  VariantInit(result);
  return Report(control_.Eval(View(expression), result));
}

HRESULT ScriptControlObject::ExecuteStatement(BSTR statement) {
  return Report(control_.ExecuteStatement(View(statement)));
}

HRESULT ScriptControlObject::Run(BSTR procedureName, SAFEARRAY** parameters, VARIANT* result) {
  if (!result) return E_POINTER;
  VariantInit(result);
  return Report(control_.Run(View(procedureName), parameters ? *parameters : nullptr, result));
}

HRESULT ScriptControlObject::InterfaceSupportsErrorInfo(REFIID riid) {
  static const IID* const iids[] = {&IID_IScriptControl};
  return CvInterfaceSupportsErrorInfo(riid, iids, 1);
}
