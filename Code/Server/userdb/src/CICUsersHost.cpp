#include "CICUsersHost.h"

#include "CICUserHost.h"
#include "KsHostCalls.h"

#include <new>

const CvInterfaceEntry* CICUsersHost::Table() {
  static const CvInterfaceEntry table[] = {CvEntryAs<CICUsersHost, IICUsers>(IID_IICCollection),
                                           CvEntry<CICUsersHost, IICUsers>(), CvEndEntry()};
  return table;
}

HRESULT CICUsersHost::Create(ComPtr<IICUsers> wrapped, REFIID iid, void** ppv) {
  *ppv = nullptr;
  CICUsersHost* host = new (std::nothrow) CICUsersHost(std::move(wrapped));
  if (!host) return E_OUTOFMEMORY;
  return CvFinishCreation(host, iid, ppv);
}

HRESULT CICUsersHost::get_Item(VARIANT key, IICUser** user) {
  return KsForwardWrapped<CICUserHost>(wrapped_.Get(), &IICUsers::get_Item, user, key);
}

HRESULT CICUsersHost::get_Count(LONG* count) { return KsForward(wrapped_.Get(), &IICCollection::get_Count, count); }
HRESULT CICUsersHost::get_Names(VARIANT* names) { return KsForward(wrapped_.Get(), &IICCollection::get_Names, names); }
HRESULT CICUsersHost::get_Sids(VARIANT* sids) { return KsForward(wrapped_.Get(), &IICCollection::get_Sids, sids); }
HRESULT CICUsersHost::Slot10(IUnknown** value) { return KsForward(wrapped_.Get(), &IICCollection::Slot10, value); }
HRESULT CICUsersHost::Slot11() { return KsForward(wrapped_.Get(), &IICCollection::Slot11); }
HRESULT CICUsersHost::Slot12() { return KsForward(wrapped_.Get(), &IICCollection::Slot12); }
