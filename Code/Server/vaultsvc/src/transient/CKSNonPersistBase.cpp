#include "CKSNonPersistBase.h"

#include "edm/CKSEDMBase.h"
#include "edm/KsEdmErrorTable.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <string>

namespace edm {

namespace {

constexpr uint32_t kGrowthStep = 10;

}  // namespace

CKSNonPersistBase::CKSNonPersistBase(IUnknown* delegate, IUnknown* section, IUnknown* module)
    : CKSObjectCounter(module), delegate_(delegate), module_(module), properties_(kGrowthStep) {
  SetForm(KsBaseForm::VaultServer);
  Error().SetErrorTable(KsGetEdmErrorTable());
  Error().SetInterfaceId(IID_IKSNonPersist);
  if (section) section->QueryInterface(IID_IKSSection, reinterpret_cast<void**>(&section_));
  AssignObjectId();
}

// An object the section cannot give an ID lives on without ID and internal name: a transient object is usable
// without them, and its creator has no failure to report.
void CKSNonPersistBase::AssignObjectId() {
  if (!section_) return;
  ComPtr<IKSExtendedSection> extended;
  GUID id{};
  BStr text;
  if (FAILED(section_->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended))) ||
      FAILED(extended->NewObjectId(&id)) || FAILED(section_->IdToString(id, &text)) || !text.Get()) {
    Error().ClearErrorInfo();
    return;
  }
  if (FAILED(PutText(kKsNonPersistIdName, text.Get()))) return;
  PutText(kKsNonPersistInternalName, (std::u16string(u"Object_") + std::u16string(text.View())).c_str());
}

void CKSNonPersistBase::InitNonPersistClass(REFIID mainIid, void* target) {
  InitTypeInfo(kModelTypeLibrary, mainIid, target);
  Error().SetInterfaceId(mainIid);
}

void* CKSNonPersistBase::GetInterface(REFIID iid) {
  // A part's IKSNonPersist is its delegate's.
  if (!delegate_ && (iid == IID_IUnknown || iid == IID_IKSNonPersist)) return static_cast<IKSNonPersist*>(this);
  return CKSObjectCounter::GetInterface(iid);
}

HRESULT CKSNonPersistBase::QueryInterface(REFIID riid, void** ppv) {
  HRESULT hr = CKSBase::QueryInterface(riid, ppv);
  if (hr == E_NOINTERFACE && delegate_) return delegate_->QueryInterface(riid, ppv);
  return hr;
}

ULONG CKSNonPersistBase::AddRef() { return delegate_ ? delegate_->AddRef() : CKSBase::AddRef(); }

ULONG CKSNonPersistBase::Release() { return delegate_ ? delegate_->Release() : CKSBase::Release(); }

// ---- Typed access

HRESULT CKSNonPersistBase::GetText(const OLECHAR* name, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  VariantValue kept;
  HRESULT hr = properties_.GetValue(name, kept.Ptr());
  if (FAILED(hr)) return hr;
  const VARIANT& v = kept.Get();
  if (v.vt == VT_BSTR) {
    *value = SysAllocStringLen(v.bstrVal ? v.bstrVal : u"", v.bstrVal ? SysStringLen(v.bstrVal) : 0);
    return *value ? S_OK : E_OUTOFMEMORY;
  }
  if (v.vt != VT_NULL) return E_UNEXPECTED;
  *value = SysAllocString(u"");
  if (!*value) return E_OUTOFMEMORY;
  return hr;  // S_FALSE when the value was never set
}

HRESULT CKSNonPersistBase::PutText(const OLECHAR* name, const OLECHAR* value) {
  return properties_.AddProperty(name, VariantValue(value ? value : u"").Get());
}

HRESULT CKSNonPersistBase::GetBool(const OLECHAR* name, VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = VARIANT_FALSE;
  VariantValue kept;
  HRESULT hr = properties_.GetValue(name, kept.Ptr());
  if (FAILED(hr)) return hr;
  if (kept.Type() == VT_BOOL) {
    *value = kept.Get().boolVal;
  } else if (kept.Type() != VT_NULL) {
    return E_UNEXPECTED;
  }
  return S_OK;
}

HRESULT CKSNonPersistBase::PutBool(const OLECHAR* name, VARIANT_BOOL value) {
  VariantValue kept;
  kept.Ptr()->vt = VT_BOOL;
  kept.Ptr()->boolVal = value;
  return properties_.AddProperty(name, kept.Get());
}

HRESULT CKSNonPersistBase::GetLong(const OLECHAR* name, LONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  VariantValue kept;
  HRESULT hr = properties_.GetValue(name, kept.Ptr());
  if (FAILED(hr)) return hr;
  if (kept.Type() == VT_I4) {
    *value = kept.Get().lVal;
  } else if (kept.Type() != VT_NULL) {
    return E_UNEXPECTED;
  }
  return S_OK;
}

HRESULT CKSNonPersistBase::PutLong(const OLECHAR* name, LONG value) {
  return properties_.AddProperty(name, VariantValue(value).Get());
}

HRESULT CKSNonPersistBase::GetDate(const OLECHAR* name, DATE* value) {
  if (!value) return E_POINTER;
  *value = 0;
  VariantValue kept;
  HRESULT hr = properties_.GetValue(name, kept.Ptr());
  if (FAILED(hr)) return hr;
  if (kept.Type() == VT_DATE) {
    *value = kept.Get().date;
  } else if (kept.Type() != VT_NULL) {
    return E_UNEXPECTED;
  }
  return hr;
}

HRESULT CKSNonPersistBase::PutDate(const OLECHAR* name, DATE value) {
  VariantValue kept;
  kept.Ptr()->vt = value == 0 ? VT_NULL : VT_DATE;
  if (value != 0) kept.Ptr()->date = value;
  return properties_.AddProperty(name, kept.Get());
}

HRESULT CKSNonPersistBase::GetValue(const OLECHAR* name, VARIANT* value) {
  if (!value) return E_POINTER;
  return properties_.GetValue(name, value);
}

HRESULT CKSNonPersistBase::PutValue(const OLECHAR* name, const VARIANT& value) {
  return properties_.AddProperty(name, value);
}

// ---- IKSNonPersist

HRESULT CKSNonPersistBase::GetNameText(const OLECHAR* name, BSTR* value) {
  if (!value) return Error().Raise(E_POINTER);
  *value = nullptr;
  VariantValue kept;
  if (properties_.GetValue(name, kept.Ptr()) != S_OK) return S_OK;
  if (kept.Type() == VT_NULL) return S_OK;
  if (kept.Type() != VT_BSTR) return Error().Raise(E_UNEXPECTED);
  *value = kept.Get().bstrVal;
  kept.Ptr()->vt = VT_EMPTY;  // the text passes to the caller
  return S_OK;
}

HRESULT CKSNonPersistBase::get_Name(BSTR* name) { return GetNameText(kKsNonPersistInternalName, name); }

HRESULT CKSNonPersistBase::get_DisplayName(BSTR* name) { return GetNameText(kKsNonPersistDisplayName, name); }

HRESULT CKSNonPersistBase::get_ID(BSTR* id) { return GetNameText(kKsNonPersistIdName, id); }

HRESULT CKSNonPersistBase::put_DisplayName(BSTR name) {
  VARIANT text;  // borrows name: the bag keeps its own copy (a null text stays null)
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = name;
  HRESULT hr = properties_.AddProperty(kKsNonPersistDisplayName, text);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CKSNonPersistBase::PutPropertyValue(BSTR name, VARIANT* value) {
  if (!value) return Error().Raise(E_POINTER);
  if (!name) return E_INVALIDARG;
  HRESULT hr = properties_.AddProperty(name, *value);
  if (hr == E_INVALIDARG) return hr;  // an object value: refused without error information
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CKSNonPersistBase::GetPropertyValue(BSTR name, VARIANT* value) {
  if (!value) return Error().Raise(E_POINTER);
  VariantClear(value);
  HRESULT hr = properties_.GetValue(name ? name : u"", value);
  return FAILED(hr) ? Error().Raise(hr) : hr;
}

}  // namespace edm
