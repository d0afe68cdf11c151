#include "ScriptProceduresObject.h"

#include "ScriptProcedureObject.h"
#include "TypeLib.h"

#include <Base/Boundary.h>
#include <Com/ComPtr.h>
#include <Com/EnumVariant.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

namespace {

bool SameName(const std::u16string& a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

ScriptProceduresObject::ScriptProceduresObject()
    : CvDispatchImpl<IScriptProcedureCollection>(CvTypeLib_ScriptControlLib()) {}

const CvInterfaceEntry* ScriptProceduresObject::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<ScriptProceduresObject, IScriptProcedureCollection>(),
                                           CvEntryAs<ScriptProceduresObject, IScriptProcedureCollection>(IID_IDispatch),
                                           CvEndEntry()};
  return table;
}

HRESULT ScriptProceduresObject::Make(std::vector<ScriptProcedure> procedures, IScriptProcedureCollection** out) {
  *out = nullptr;
  ComPtr<IScriptProcedureCollection> made;
  HRESULT hr = CvCreator<ScriptProceduresObject>::CreateInstance(nullptr, IID_IScriptProcedureCollection,
                                                                 reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return hr;
  static_cast<ScriptProceduresObject*>(made.Get())->procedures_ = std::move(procedures);
  *out = made.Detach();
  return S_OK;
}

HRESULT ScriptProceduresObject::get__NewEnum(IUnknown** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  return CvComBoundary([&] { return NewEnum(enumerator); });
}

HRESULT ScriptProceduresObject::NewEnum(IUnknown** enumerator) {
  std::vector<VariantValue> items(procedures_.size());
  std::vector<VARIANT> raw;
  for (size_t i = 0; i < procedures_.size(); ++i) {
    IScriptProcedure* procedure = nullptr;
    HRESULT hr = ScriptProcedureObject::Make(procedures_[i], &procedure);
    if (FAILED(hr)) return hr;
    items[i].Ptr()->vt = VT_DISPATCH;
    items[i].Ptr()->pdispVal = procedure;
    raw.push_back(items[i].Get());
  }
  IEnumVARIANT* made = nullptr;
  HRESULT hr = CvCreateEnumVariant(raw.data(), static_cast<ULONG>(raw.size()), &made);
  if (FAILED(hr)) return hr;
  *enumerator = made;
  return S_OK;
}

HRESULT ScriptProceduresObject::get_Item(VARIANT index, IScriptProcedure** procedure) {
  if (!procedure) return E_POINTER;
  *procedure = nullptr;
  VARIANT key;
  VariantInit(&key);
  HRESULT hr = VariantCopyInd(&key, &index);
  if (FAILED(hr)) return hr;
  VariantValue held;
  held.Attach(&key);
  if (held.Type() == VT_BSTR) {
    std::u16string_view name(held.Get().bstrVal, SysStringLen(held.Get().bstrVal));
    for (const auto& p : procedures_) {
      if (SameName(p.name, name)) return ScriptProcedureObject::Make(p, procedure);
    }
    return DISP_E_MEMBERNOTFOUND;
  }
  VariantValue position;
  hr = VariantChangeType(position.Ptr(), held.Ptr(), 0, VT_I4);
  if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
  LONG i = position.Get().lVal;
  if (i < 1 || i > static_cast<LONG>(procedures_.size())) return DISP_E_BADINDEX;
  return ScriptProcedureObject::Make(procedures_[i - 1], procedure);
}

HRESULT ScriptProceduresObject::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(procedures_.size());
  return S_OK;
}
