#include "ScriptProcedureObject.h"

#include "TypeLib.h"

#include <Com/ComPtr.h>
#include <Com/OleAuto.h>

ScriptProcedureObject::ScriptProcedureObject() : CvDispatchImpl<IScriptProcedure>(CvTypeLib_ScriptControlLib()) {}

const CvInterfaceEntry* ScriptProcedureObject::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<ScriptProcedureObject, IScriptProcedure>(),
                                           CvEntryAs<ScriptProcedureObject, IScriptProcedure>(IID_IDispatch),
                                           CvEndEntry()};
  return table;
}

HRESULT ScriptProcedureObject::Make(const ScriptProcedure& procedure, IScriptProcedure** out) {
  *out = nullptr;
  ComPtr<IScriptProcedure> made;
  HRESULT hr =
      CvCreator<ScriptProcedureObject>::CreateInstance(nullptr, IID_IScriptProcedure, reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return hr;
  static_cast<ScriptProcedureObject*>(made.Get())->procedure_ = procedure;
  *out = made.Detach();
  return S_OK;
}

HRESULT ScriptProcedureObject::get_Name(BSTR* name) {
  if (!name) return E_POINTER;
  *name = SysAllocStringLen(procedure_.name.data(), static_cast<UINT>(procedure_.name.size()));
  return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT ScriptProcedureObject::get_NumArgs(LONG* count) {
  if (!count) return E_POINTER;
  *count = procedure_.numArgs;
  return S_OK;
}

HRESULT ScriptProcedureObject::get_HasReturnValue(VARIANT_BOOL* hasReturnValue) {
  if (!hasReturnValue) return E_POINTER;
  *hasReturnValue = procedure_.hasReturnValue ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
