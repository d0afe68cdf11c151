#include "IdService.h"

#include "StoreCall.h"

#include <Com/OleAuto.h>

namespace {

std::u16string Text(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); }

using CounterRead = HRESULT (StoreTransaction::*)(const GUID&, const std::u16string&, uint32_t*);

// A counter's value as one of the transaction's counter reads gives it; *value is 0 on failure.
HRESULT ReadCounter(StoreTransaction& t, CounterRead read, const GUID* owner, BSTR name, ULONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  return StoreCall([&] {
    uint32_t v = 0;
    HRESULT hr = (t.*read)(owner ? *owner : GUID{}, Text(name), &v);
    *value = v;
    return hr;
  });
}

}  // namespace

HRESULT StoreCounterGet(StoreTransaction& t, const GUID* owner, BSTR name, ULONG* value) {
  return ReadCounter(t, &StoreTransaction::CounterGet, owner, name, value);
}

HRESULT StoreCounterNext(StoreTransaction& t, const GUID* owner, BSTR name, ULONG* value) {
  return ReadCounter(t, &StoreTransaction::CounterNext, owner, name, value);
}

HRESULT StoreCounterNextReserved(StoreTransaction& t, const GUID* owner, BSTR name, ULONG* value) {
  return ReadCounter(t, &StoreTransaction::CounterNextReserved, owner, name, value);
}

HRESULT StoreCounterReset(StoreTransaction& t, const GUID* owner, BSTR name, ULONG value) {
  return StoreCall([&] { return t.CounterReset(owner ? *owner : GUID{}, Text(name), value); });
}

const CvInterfaceEntry* IdService::GetInterfaceTable() const {
  static const CvInterfaceEntry table[] = {CvEntryAs<IdService, IKSIdService>(IID_IUnknown),
                                           CvEntry<IdService, IKSIdService>(),
                                           CvEntry<IdService, ISupportErrorInfo>(), CvEndEntry()};
  return table;
}

HRESULT IdService::Create(IUnknown* owner, StoreTransaction* transaction, IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return StoreCall([&] {
    auto* s = new IdService();
    s->owner_ = owner;
    s->transaction_ = transaction;
    return CvFinishCreation(s, IID_IUnknown, reinterpret_cast<void**>(out));
  });
}

HRESULT IdService::NewId(GUID* id) {
  if (!id) return E_POINTER;
  *id = GUID{};
  return StoreCall([&] { return transaction_->GetStore().NewId(id); });
}

HRESULT IdService::GetCounter(GUID* owner, BSTR name, ULONG* value) {
  return StoreCounterGet(*transaction_, owner, name, value);
}

HRESULT IdService::NextCounterValue(GUID* owner, BSTR name, ULONG* value) {
  return StoreCounterNext(*transaction_, owner, name, value);
}

HRESULT IdService::ResetCounter(GUID* owner, BSTR name, ULONG value) {
  return StoreCounterReset(*transaction_, owner, name, value);
}
