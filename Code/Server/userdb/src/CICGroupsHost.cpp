#include "CICGroupsHost.h"

#include "CICGroupHost.h"
#include "KsHostCalls.h"

#include <new>

const CvInterfaceEntry* CICGroupsHost::Table() {
  static const CvInterfaceEntry table[] = {CvEntryAs<CICGroupsHost, IICGroups>(IID_IICCollection),
                                           CvEntry<CICGroupsHost, IICGroups>(), CvEndEntry()};
  return table;
}

HRESULT CICGroupsHost::Create(ComPtr<IICGroups> wrapped, REFIID iid, void** ppv) {
  *ppv = nullptr;
  CICGroupsHost* host = new (std::nothrow) CICGroupsHost(std::move(wrapped));
  if (!host) return E_OUTOFMEMORY;
  return CvFinishCreation(host, iid, ppv);
}

HRESULT CICGroupsHost::get_Item(VARIANT key, IICGroup** group) {
  return KsForwardWrapped<CICGroupHost>(wrapped_.Get(), &IICGroups::get_Item, group, key);
}

HRESULT CICGroupsHost::get_Count(LONG* count) { return KsForward(wrapped_.Get(), &IICCollection::get_Count, count); }
HRESULT CICGroupsHost::get_Names(VARIANT* names) { return KsForward(wrapped_.Get(), &IICCollection::get_Names, names); }
HRESULT CICGroupsHost::get_Sids(VARIANT* sids) { return KsForward(wrapped_.Get(), &IICCollection::get_Sids, sids); }
HRESULT CICGroupsHost::Slot10(IUnknown** value) { return KsForward(wrapped_.Get(), &IICCollection::Slot10, value); }
HRESULT CICGroupsHost::Slot11() { return KsForward(wrapped_.Get(), &IICCollection::Slot11); }
HRESULT CICGroupsHost::Slot12() { return KsForward(wrapped_.Get(), &IICCollection::Slot12); }
