#include "CICGroup.h"

#include "CICGroups.h"
#include "CICUsers.h"
#include "CUserDirectory.h"
#include "KsAccountSids.h"
#include "KsProviderAnswers.h"

#include <new>

const CvInterfaceEntry* CICGroup::Table() {
  static const CvInterfaceEntry table[] = {CvEntryAs<CICGroup, IICGroup2>(IID_IICGroup), CvEntry<CICGroup, IICGroup2>(),
                                           CvEndEntry()};
  return table;
}

HRESULT CICGroup::Create(const cvsec::DirectoryGroup& group, REFIID iid, void** ppv) {
  *ppv = nullptr;
  CICGroup* made = new (std::nothrow) CICGroup(group);
  if (!made) return E_OUTOFMEMORY;
  return CvFinishCreation(made, iid, ppv);
}

HRESULT CICGroup::get_Id(LONG* id) {
  if (!id) return E_POINTER;
  *id = KsGroupNumber(group_);
  return S_OK;
}

HRESULT CICGroup::get_Name(BSTR* name) { return KsAnswerText(group_.name, name); }
HRESULT CICGroup::get_Sid(BSTR* sid) { return KsAnswerText(KsSidText(group_.sid), sid); }
HRESULT CICGroup::get_Comment(BSTR* comment) { return KsAnswerText(group_.comment, comment); }

HRESULT CICGroup::get_Users(IICUsers** users) {
  if (!users) return E_POINTER;
  *users = nullptr;
  std::shared_ptr<CUserDirectory> directory;
  HRESULT hr = CUserDirectory::Current(&directory);
  if (FAILED(hr)) return hr;
  std::vector<std::u16string> names;
  if (FAILED(hr = directory->GroupMembers(group_.name, &names))) return hr;
  std::vector<cvsec::DirectoryUser> members;
  for (const std::u16string& name : names)
    if (auto user = cvsec::FindDirectoryUser(name)) members.push_back(std::move(*user));
  return CICUsers::Create(std::move(members), IID_IICUsers, reinterpret_cast<void**>(users));
}

HRESULT CICGroup::get_Groups(IICGroups** groups) {
  if (!groups) return E_POINTER;
  *groups = nullptr;
  return CICGroups::Create({}, IID_IICGroups, reinterpret_cast<void**>(groups));
}
