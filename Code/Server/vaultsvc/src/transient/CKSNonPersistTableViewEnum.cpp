#include "CKSNonPersistTableViewEnum.h"

#include "edm/KsEdmErrorTable.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <new>

namespace edm {

CKSNonPersistTableViewEnum::CKSNonPersistTableViewEnum(IUnknown* module, IKSTableViewROCollection* collection,
                                                       LONG position)
    : CKSObjectCounter(module), module_(module), collection_(collection), position_(position) {
  SetForm(KsBaseForm::VaultServer);
  Error().SetErrorTable(KsGetEdmErrorTable());
  Error().SetInterfaceId(IID_IEnumVARIANT);
}

HRESULT CKSNonPersistTableViewEnum::CreateInstance(CKSError& error, IUnknown* module,
                                                   IKSTableViewROCollection* collection, LONG position,
                                                   IEnumVARIANT** out) {
  if (!out) return error.Raise(E_POINTER);
  *out = nullptr;
  if (!collection) return error.Raise(E_INVALIDARG);
  auto* made = new (std::nothrow) CKSNonPersistTableViewEnum(module, collection, position);
  if (!made) return error.Raise(E_OUTOFMEMORY);
  *out = made;
  return S_OK;
}

void* CKSNonPersistTableViewEnum::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IEnumVARIANT) return static_cast<IEnumVARIANT*>(this);
  return CKSObjectCounter::GetInterface(iid);
}

HRESULT CKSNonPersistTableViewEnum::Next(ULONG count, VARIANT* items, ULONG* fetched) {
  if (fetched) *fetched = 0;
  if (!items) return Error().Raise(E_INVALIDARG);
  LONG total = 0;
  HRESULT hr = collection_->get_Count(&total);
  if (FAILED(hr)) return Error().TakeOver(hr, collection_.Get());
  ULONG done = 0;
  for (; done < count && position_ + static_cast<LONG>(done) < total; ++done) {
    VariantInit(&items[done]);
    const VariantValue at(static_cast<LONG>(position_ + static_cast<LONG>(done)));
    hr = collection_->Item(at.Get(), &items[done]);
    if (FAILED(hr)) {
      for (ULONG i = 0; i <= done; ++i) VariantClear(&items[i]);
      return Error().TakeOver(hr, collection_.Get());
    }
  }
  position_ += static_cast<LONG>(done);
  if (fetched) *fetched = done;
  return done == count ? S_OK : S_FALSE;
}

HRESULT CKSNonPersistTableViewEnum::Skip(ULONG count) {
  LONG total = 0;
  HRESULT hr = collection_->get_Count(&total);
  if (FAILED(hr)) return Error().TakeOver(hr, collection_.Get());
  const long long next = static_cast<long long>(position_) + count;
  if (next > total) {
    position_ = total;
    return S_FALSE;
  }
  position_ = static_cast<LONG>(next);
  return S_OK;
}

HRESULT CKSNonPersistTableViewEnum::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT CKSNonPersistTableViewEnum::Clone(IEnumVARIANT** copy) {
  if (!copy) return Error().Raise(E_INVALIDARG);
  return CreateInstance(Error(), module_.Get(), collection_.Get(), position_, copy);
}

}  // namespace edm
