#include "KsFSObjectNames.h"

#include "KsEdmCodes.h"
#include "KsEdmTexts.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <objsrv/KsomErrors.h>

namespace edm {

namespace {

constexpr UINT kIdsCopyOf = 5000;         // "Copy of "
constexpr UINT kIdsCopy = 5001;           // "Copy"
constexpr UINT kIdsCopySuffix = 5002;     // " of "
constexpr size_t kMaxCopyNameLength = 255;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

HRESULT SameId(CKSError& error, IKSObject* a, IKSObject* b, bool* same) {
  GUID first{}, second{};
  HRESULT hr = a->GetID(&first);
  if (FAILED(hr)) return error.TakeOver(hr, a);
  if (FAILED(hr = b->GetID(&second))) return error.TakeOver(hr, b);
  *same = first == second;
  return S_OK;
}

}  // namespace

std::u16string KsTrimName(const OLECHAR* name) {
  std::u16string text(name ? name : u"");
  size_t begin = 0;
  while (begin < text.size() && IsBlank(text[begin])) ++begin;
  size_t end = text.size();
  while (end > begin && IsBlank(text[end - 1])) --end;
  text = text.substr(begin, end - begin);
  if (!text.empty() && text.back() == u'.') text.pop_back();
  return text;
}

HRESULT KsPathOfNames(CKSEDMBase& wrapper, IKSObject* object, REFGUID firstLink, BSTR* path) {
  BStr property(u"CommonPropertySet._DISPLAYNAME");
  if (!property.Get()) return wrapper.Error().Raise(E_OUTOFMEMORY);
  ComPtr<IKSExtendedObject> extended;
  HRESULT hr = wrapper.Error().Ask(object, IID_IKSExtendedObject, extended.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = extended->GetObjectPath(property.Get(), firstLink, kKsFolderContainmentLink, path);
  return FAILED(hr) ? wrapper.Error().TakeOver(hr, extended.Get()) : hr;
}

HRESULT KsCheckNameFree(CKSEDMBase& wrapper, const OLECHAR* name, IKSObject* folder, const GUID* ignore) {
  BStr text(name ? name : u"");
  if (!text.Get()) return wrapper.Error().Raise(E_OUTOFMEMORY);
  GUID excluded = ignore ? *ignore : GUID{};
  for (const GUID& link : {kKsFolderContainmentLink, kKsDocumentContainmentLink}) {
    LONG found = 0;
    HRESULT hr = folder->HasChildWithDisplayName(link, text.Get(), 0, ignore ? &excluded : nullptr, &found);
    if (FAILED(hr)) return wrapper.Error().TakeOver(hr, folder);
    if (!found) continue;
    BStr path;
    if (FAILED(hr = KsPathOfNames(wrapper, folder, kKsFolderContainmentLink, &path))) return hr;
    return wrapper.Error().Raise(KSEDM_E_FSOBJECTALREADYEXISTS, 0, path.Get(), text.Get());
  }
  return S_OK;
}

HRESULT KsMakeUniqueCopyName(CKSEDMBase& wrapper, const OLECHAR* name, REFGUID linkClass, IKSObject* target,
                             bool renameAllowed, BSTR* result, bool* changed, const GUID* ignore) {
  CKSError& error = wrapper.Error();
  *result = nullptr;
  *changed = false;
  BStr kept(name ? name : u"");
  if (!kept.Get()) return error.Raise(E_OUTOFMEMORY);
  HRESULT hr = target ? KsCheckNameFree(wrapper, name, target, ignore) : S_OK;
  if (hr != KSEDM_E_FSOBJECTALREADYEXISTS || !renameAllowed) {
    if (SUCCEEDED(hr)) *result = kept.Detach();
    return hr;
  }
  error.ClearErrorInfo();
  *changed = true;
  BStr copyOf, copy, suffix;
  if (FAILED(hr = KsLoadEdmString(error, kIdsCopyOf, &copyOf))) return hr;
  std::u16string candidate = std::u16string(copyOf.View()) + kept.View().data();
  // A name this long could not be stored; the code is the one clients of this rule have always received.
  if (candidate.size() >= kMaxCopyNameLength) return error.Raise(E_OUTOFMEMORY);
  hr = KsCheckNameFree(wrapper, candidate.c_str(), target, ignore);
  if (SUCCEEDED(hr)) {
    *result = SysAllocString(candidate.c_str());
    return *result ? S_OK : error.Raise(E_OUTOFMEMORY);
  }
  if (hr != KSEDM_E_FSOBJECTALREADYEXISTS) return hr;
  error.ClearErrorInfo();
  if (FAILED(hr = KsLoadEdmString(error, kIdsCopy, &copy))) return hr;
  if (FAILED(hr = KsLoadEdmString(error, kIdsCopySuffix, &suffix))) return hr;
  ComPtr<IInternalKSObject> internal;
  if (FAILED(hr = error.Ask(target, IID_IInternalKSObject, internal.ReleaseAndGetAddressOf()))) return hr;
  hr = internal->MakeUniqueChildName(linkClass, suffix.Get(), kept.Get(), copy.Get(), result);
  return FAILED(hr) ? error.TakeOver(hr, internal.Get()) : hr;
}

HRESULT KsCheckTargetFolder(CKSEDMBase& wrapper, IKSObject* object, REFGUID ownLink, bool isFolder,
                            IKSObject* target, bool* sameFolder) {
  CKSError& error = wrapper.Error();
  *sameFolder = true;
  ComPtr<IKSObject> parent;
  HRESULT hr = object->GetUniqueParent(ownLink, &parent);
  if (FAILED(hr)) {
    if (isFolder) return error.TakeOver(hr, object);
    error.ClearErrorInfo();  // a document in no folder may go anywhere
  }
  bool same = false;
  if (parent && FAILED(hr = SameId(error, parent.Get(), target, &same))) return hr;
  if (same) return error.Raise(E_FAIL);
  ComPtr<IKSObject> current(target);
  for (;;) {
    if (FAILED(hr = SameId(error, current.Get(), object, &same))) return hr;
    if (same) return error.Raise(E_FAIL);
    *sameFolder = false;
    ComPtr<IKSObject> above;
    hr = current->GetUniqueParent(kKsFolderContainmentLink, &above);
    if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
      error.ClearErrorInfo();
      return S_OK;
    }
    if (FAILED(hr)) return error.TakeOver(hr, current.Get());
    current = above;
  }
}

}  // namespace edm
