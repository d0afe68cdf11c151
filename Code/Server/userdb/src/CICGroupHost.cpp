#include "CICGroupHost.h"

#include "CICGroupsHost.h"
#include "CICUsersHost.h"
#include "KsHostCalls.h"

#include <new>

const CvInterfaceEntry* CICGroupHost::Table() {
  static const CvInterfaceEntry table[] = {CvEntryAs<CICGroupHost, IICGroup3>(IID_IICGroup),
                                           CvEntryAs<CICGroupHost, IICGroup3>(IID_IICGroup2),
                                           CvEntry<CICGroupHost, IICGroup3>(), CvEndEntry()};
  return table;
}

HRESULT CICGroupHost::Create(ComPtr<IICGroup> wrapped, REFIID iid, void** ppv) {
  *ppv = nullptr;
  CICGroupHost* host = new (std::nothrow) CICGroupHost(std::move(wrapped));
  if (!host) return E_OUTOFMEMORY;
  return CvFinishCreation(host, iid, ppv);
}

HRESULT CICGroupHost::get_Users(IICUsers** users) {
  return KsForwardWrapped<CICUsersHost>(wrapped_.Get(), &IICGroup::get_Users, users);
}

HRESULT CICGroupHost::get_Groups(IICGroups** groups) {
  return KsForwardWrapped<CICGroupsHost>(wrapped_.Get(), &IICGroup2::get_Groups, groups);
}

HRESULT CICGroupHost::get_Id(LONG* id) { return KsForward(wrapped_.Get(), &IICGroup::get_Id, id); }
HRESULT CICGroupHost::get_Name(BSTR* name) { return KsForward(wrapped_.Get(), &IICGroup::get_Name, name); }
HRESULT CICGroupHost::Slot9() { return KsForward(wrapped_.Get(), &IICGroup::Slot9); }
HRESULT CICGroupHost::get_Sid(BSTR* sid) { return KsForward(wrapped_.Get(), &IICGroup::get_Sid, sid); }
HRESULT CICGroupHost::Slot11() { return KsForward(wrapped_.Get(), &IICGroup::Slot11); }
HRESULT CICGroupHost::get_Comment(BSTR* comment) { return KsForward(wrapped_.Get(), &IICGroup::get_Comment, comment); }
HRESULT CICGroupHost::Slot13() { return KsForward(wrapped_.Get(), &IICGroup::Slot13); }
HRESULT CICGroupHost::Slot14() { return KsForward(wrapped_.Get(), &IICGroup::Slot14); }
HRESULT CICGroupHost::Slot16() { return KsForward(wrapped_.Get(), &IICGroup::Slot16); }
HRESULT CICGroupHost::Slot17() { return KsForward(wrapped_.Get(), &IICGroup::Slot17); }
HRESULT CICGroupHost::Slot19() { return KsForward(wrapped_.Get(), &IICGroup2::Slot19); }
HRESULT CICGroupHost::Slot20() { return KsForward(wrapped_.Get(), &IICGroup2::Slot20); }
HRESULT CICGroupHost::put_Name(BSTR name) { return KsForward(wrapped_.Get(), &IICGroup3::put_Name, name); }
HRESULT CICGroupHost::get_DisplayName(BSTR* name) {
  return KsForward(wrapped_.Get(), &IICGroup3::get_DisplayName, name);
}
HRESULT CICGroupHost::put_DisplayName(BSTR name) {
  return KsForward(wrapped_.Get(), &IICGroup3::put_DisplayName, name);
}
HRESULT CICGroupHost::get_Description(BSTR* description) {
  return KsForward(wrapped_.Get(), &IICGroup3::get_Description, description);
}
HRESULT CICGroupHost::put_Description(BSTR description) {
  return KsForward(wrapped_.Get(), &IICGroup3::put_Description, description);
}
HRESULT CICGroupHost::Update(VARIANT_BOOL flag) { return KsForward(wrapped_.Get(), &IICGroup3::Update, flag); }
HRESULT CICGroupHost::AddUser(VARIANT user) { return KsForward(wrapped_.Get(), &IICGroup3::AddUser, user); }
HRESULT CICGroupHost::RemoveUser(VARIANT user) { return KsForward(wrapped_.Get(), &IICGroup3::RemoveUser, user); }
