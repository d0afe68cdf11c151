#include "edm/CKSObjectArray.h"

#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <vaultsvc/KsTransient.h>

#include <new>
#include <string_view>

namespace edm {

bool CKSObjectArray::Record::LoadNames() {
  for (BStr& name : names) name = BStr();
  if (!object) return false;
  // A model object hands out the persistent object it wraps; a persistent object answers for itself; a transient
  // object (never stored) keeps its names itself.
  ComPtr<IPersistKSObject> persist;
  if (FAILED(object->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)))) {
    return LoadTransientNames();
  }
  ComPtr<IUnknown> persistent;
  if (FAILED(persist->GetPersistentObject(&persistent)) || !persistent) return false;
  ComPtr<IKSObject> ksObject;
  if (FAILED(persistent->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&ksObject)))) return false;
  if (FAILED(ksObject->GetIDText(&names[0])) || FAILED(ksObject->GetInternalName(&names[1])) ||
      FAILED(ksObject->GetDisplayName(&names[2]))) {
    return false;
  }
  return true;
}

bool CKSObjectArray::Record::LoadTransientNames() {
  ComPtr<IKSNonPersist> transient;
  if (FAILED(object->QueryInterface(IID_IKSNonPersist, reinterpret_cast<void**>(&transient)))) return false;
  // A name the object does not have (no display name yet) stays empty and matches only an empty key.
  return SUCCEEDED(transient->get_ID(&names[0])) && SUCCEEDED(transient->get_Name(&names[1])) &&
         SUCCEEDED(transient->get_DisplayName(&names[2]));
}

bool CKSObjectArray::Record::Matches(const OLECHAR* key) {
  if (!LoadNames()) return false;
  const std::u16string_view wanted(key);
  for (const BStr& name : names) {
    if (name.View() == wanted) return true;
  }
  return false;
}

HRESULT CKSObjectArray::Grow(uint32_t records) {
  if (records > UINT32_MAX - capacity_) return E_OUTOFMEMORY;
  try {
    records_.reserve(capacity_ + records);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::length_error&) {
    return E_OUTOFMEMORY;
  }
  capacity_ += records;
  return S_OK;
}

HRESULT CKSObjectArray::InsertAt(uint32_t index, IUnknown* object) {
  if (records_.size() >= capacity_) {
    HRESULT hr = Grow(growthStep_);
    if (FAILED(hr)) return hr;
  }
  Record record;
  record.object = object;
  const size_t at = index < records_.size() ? index : records_.size();
  try {
    records_.insert(records_.begin() + static_cast<ptrdiff_t>(at), std::move(record));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

BOOL CKSObjectArray::GetObjectAt(uint32_t index, IUnknown** object) const {
  if (!object) return FALSE;
  *object = nullptr;
  if (index >= records_.size()) return FALSE;
  ComPtr<IUnknown> held = records_[index].object;
  *object = held.Detach();
  return TRUE;
}

BOOL CKSObjectArray::Find(const OLECHAR* key, uint32_t* index) {
  if (index) *index = kNotFound;
  if (!key) return FALSE;
  for (uint32_t i = 0; i < records_.size(); ++i) {
    if (records_[i].Matches(key)) {
      if (index) *index = i;
      return TRUE;
    }
  }
  return FALSE;
}

void CKSObjectArray::RemoveAt(uint32_t index) {
  if (index >= records_.size()) return;
  records_.erase(records_.begin() + index);
}

}  // namespace edm
