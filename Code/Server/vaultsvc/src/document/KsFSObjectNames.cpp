#include "document/KsFSObjectNames.h"

#include "edm/KsEdmCodes.h"
#include "edm/KsEdmTexts.h"
#include "KsModelIds.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <objsrv/KsomErrors.h>

#include <string>
#include <string_view>

namespace edm {

namespace {

constexpr UINT kIdsCopyOf = 5000;         // "Copy of "
constexpr UINT kIdsCopy = 5001;           // "Copy"
constexpr UINT kIdsCopySuffix = 5002;     // " of "
constexpr size_t kMaxCopyNameLength = 255;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The folder's refusal of name: its path and the name as inserts.
HRESULT RaiseTaken(CKSEDMBase& wrapper, IKSObject* folder, const OLECHAR* name) {
  BStr path, text(name ? name : u"");
  HRESULT hr = KsPathOfNames(wrapper, folder, kKsFolderContainmentLink, &path);
  if (FAILED(hr)) return hr;
  return wrapper.Error().Raise(KSEDM_E_FSOBJECTALREADYEXISTS, 0, path.Get(), text.Get());
}

bool AmongChosen(const std::vector<std::u16string>* chosen, std::u16string_view name) {
  if (!chosen) return false;
  for (const std::u16string& taken : *chosen) {
    if (CvIEquals(taken, name)) return true;
  }
  return false;
}

// KsCheckNameFree, with the names chosen in the same operation taken as well.
HRESULT CheckFree(CKSEDMBase& wrapper, const std::u16string& name, IKSObject* folder, const GUID* ignore,
                  const std::vector<std::u16string>* chosen) {
  if (AmongChosen(chosen, name)) return RaiseTaken(wrapper, folder, name.c_str());
  return KsCheckNameFree(wrapper, name.c_str(), folder, ignore);
}

// n of a name head + n + tail; 0 when name has not that form.
unsigned long NumberIn(std::u16string_view name, std::u16string_view head, std::u16string_view tail) {
  if (name.size() <= head.size() + tail.size() || name.substr(0, head.size()) != head ||
      name.substr(name.size() - tail.size()) != tail) {
    return 0;
  }
  unsigned long number = 0;
  for (char16_t c : name.substr(head.size(), name.size() - head.size() - tail.size())) {
    if (c < u'0' || c > u'9' || number > 100000000) return 0;
    number = number * 10 + static_cast<unsigned long>(c - u'0');
  }
  return number;
}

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

HRESULT KsCheckNameFree(CKSEDMBase& wrapper, const OLECHAR* name, IKSObject* folder, const GUID* ignore,
                        const GUID* freeOver) {
  BStr text(name ? name : u"");
  if (!text.Get()) return wrapper.Error().Raise(E_OUTOFMEMORY);
  GUID excluded = ignore ? *ignore : GUID{};
  for (const GUID& link : {kKsFolderContainmentLink, kKsDocumentContainmentLink}) {
    // Free without exclusions is free with them: that answer stands.
    if (freeOver && *freeOver == link) continue;
    LONG found = 0;
    HRESULT hr = folder->HasChildWithDisplayName(link, text.Get(), 0, ignore ? &excluded : nullptr, &found);
    if (FAILED(hr)) return wrapper.Error().TakeOver(hr, folder);
    if (found) return RaiseTaken(wrapper, folder, text.Get());
  }
  return S_OK;
}

HRESULT KsMakeUniqueCopyName(CKSEDMBase& wrapper, const OLECHAR* name, REFGUID linkClass, IKSObject* target,
                             bool renameAllowed, BSTR* result, bool* changed, const GUID* ignore,
                             const std::vector<std::u16string>* chosen) {
  CKSError& error = wrapper.Error();
  *result = nullptr;
  *changed = false;
  BStr kept(name ? name : u"");
  if (!kept.Get()) return error.Raise(E_OUTOFMEMORY);
  HRESULT hr = target ? CheckFree(wrapper, std::u16string(kept.View()), target, ignore, chosen) : S_OK;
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
  hr = CheckFree(wrapper, candidate, target, ignore, chosen);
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
  BStr numbered;
  hr = internal->MakeUniqueChildName(linkClass, suffix.Get(), kept.Get(), copy.Get(), &numbered);
  if (FAILED(hr)) return error.TakeOver(hr, internal.Get());
  // The folder numbers after its children over linkClass alone: a hybrid part there, or an object of the same
  // move or copy, may hold that number already. Every number above the folder's is free among its children.
  const std::u16string head = std::u16string(copy.View()) + u" (";
  const std::u16string tail = u")" + std::u16string(suffix.View()) + std::u16string(kept.View());
  unsigned long number = NumberIn(numbered.View(), head, tail);
  candidate = std::u16string(numbered.View());
  constexpr int kMaxNumbers = 10000;
  for (int tried = 0; tried < kMaxNumbers; ++tried) {
    hr = CheckFree(wrapper, candidate, target, ignore, chosen);
    if (SUCCEEDED(hr)) {
      *result = SysAllocString(candidate.c_str());
      return *result ? S_OK : error.Raise(E_OUTOFMEMORY);
    }
    if (hr != KSEDM_E_FSOBJECTALREADYEXISTS) return hr;
    error.ClearErrorInfo();
    candidate = head;
    for (char digit : std::to_string(++number)) candidate.push_back(static_cast<char16_t>(digit));
    candidate += tail;
  }
  return RaiseTaken(wrapper, target, kept.Get());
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
