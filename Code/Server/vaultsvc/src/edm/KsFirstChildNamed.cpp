#include "edm/KsFirstChildNamed.h"

#include "CKSError.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Engine/EngineCodes.h>

#include <string_view>

namespace edm {

namespace {

constexpr LONG kMissingIsNoError = 1;

std::u16string_view View(BSTR text) { return text ? std::u16string_view(text, SysStringLen(text)) : u""; }

// Whether object's display name is name.
HRESULT IsNamed(CKSError& error, IKSObject* object, BSTR name, bool* named) {
  BStr shown;
  const HRESULT hr = object->GetDisplayName(&shown);
  if (FAILED(hr)) return error.TakeOver(hr, object);
  *named = CvIEquals(View(shown.Get()), View(name));
  return S_OK;
}

// The walk over the folder's children that the engine's lookup leaves to its caller when several carry the name.
HRESULT FirstFiled(CKSError& error, IKSSection* section, IKSObject* folder, REFGUID link, BSTR name,
                   IKSObject** child) {
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = folder->EnumChildren(link, &links);
  if (FAILED(hr)) return error.TakeOver(hr, folder);
  ComPtr<IKSObject> first;
  DATE earliest = 0;
  for (;;) {
    KSLINK record{};
    ULONG got = 0;
    if (FAILED(hr = links->Next(1, &record, &got))) return error.TakeOver(hr, links.Get());
    if (got == 0) break;
    if (record.deleted != 0 || (first && record.created >= earliest)) continue;
    ComPtr<IKSObject> candidate;
    if (FAILED(hr = section->OpenObject(record.childId, &candidate))) return error.TakeOver(hr, section);
    bool named = false;
    if (FAILED(hr = IsNamed(error, candidate.Get(), name, &named))) return hr;
    if (!named) continue;
    first = candidate;
    earliest = record.created;
  }
  *child = first.Detach();
  return S_OK;
}

}  // namespace

HRESULT KsFindChildByDisplayName(CKSError& error, IKSSection* section, IKSObject* folder, REFGUID link, BSTR name,
                                 IKSObject** child) {
  if (!child) return error.Raise(E_POINTER);
  *child = nullptr;
  ComPtr<IKSExtendedObject2> extended;
  HRESULT hr = error.Ask(folder, IID_IKSExtendedObject2, extended.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = extended->FindChildByDisplayNameEx(link, name, kMissingIsNoError, child);
  if (hr != KSCI_E_VALUENOTUNIQUE) return FAILED(hr) ? error.TakeOver(hr, extended.Get()) : S_OK;
  error.ClearErrorInfo();
  return FirstFiled(error, section, folder, link, name, child);
}

}  // namespace edm
