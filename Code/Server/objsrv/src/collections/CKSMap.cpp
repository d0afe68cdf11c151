#include "CKSMap.h"

#include "KsErrorTable.h"

#include <Base/WideString.h>
#include <objsrv/KsomErrors.h>

#include <new>

namespace {

bool SameKey(BSTR a, const OLECHAR* b) { return _wcsicmp(a ? a : u"", b ? b : u"") == 0; }

HRESULT HandOut(CKSCollectionElement* element, CKSCollectionElement** out) {
  return ComPtr<CKSCollectionElement>(element).CopyTo(out);  // a reference for the caller
}

}  // namespace

CKSMap::CKSMap() { Error().SetErrorTable(KsGetModuleErrorTable()); }

HRESULT CKSMap::Append(CKSCollectionElement* element) {
  return Error().Guard([&] {
    elements_.emplace_back(element);
    return S_OK;
  });
}

HRESULT CKSMap::RemoveByKey(const OLECHAR* key) {
  for (auto it = elements_.begin(); it != elements_.end(); ++it) {
    if (SameKey((*it)->Key(), key)) {
      elements_.erase(it);
      if (elements_.empty()) elements_.shrink_to_fit();
      return S_OK;
    }
  }
  return KSOM_E_OBJECTNOTFOUND;
}

HRESULT CKSMap::FindByKey(const OLECHAR* key, CKSCollectionElement** out, ULONG* index) {
  *out = nullptr;
  for (size_t i = 0; i < elements_.size(); ++i) {
    if (SameKey(elements_[i]->Key(), key)) {
      if (index) *index = static_cast<ULONG>(i);
      return HandOut(elements_[i].Get(), out);
    }
  }
  return KSOM_E_OBJECTNOTFOUND;
}

HRESULT CKSMap::ElementAt(ULONG index, CKSCollectionElement** out) {
  *out = nullptr;
  if (index >= elements_.size()) return Error().Raise(KSOM_E_OBJECTNOTFOUND);
  return HandOut(elements_[index].Get(), out);
}

HRESULT CKSMap::FindByNumber(LONG number, CKSCollectionElement** out) {
  *out = nullptr;
  for (const auto& element : elements_) {
    if (element->Number() == number) return HandOut(element.Get(), out);
  }
  return KSOM_E_OBJECTNOTFOUND;
}
