#include "CICGroup.h"

#include "CICGroups.h"
#include "CICUsers.h"
#include "CUserDirectory.h"
#include "KsAccountSids.h"
#include "KsProviderAnswers.h"
#include "KsWriteAccess.h"

#include <Base/Errors.h>
#include <Com/ErrorInfo.h>

#include <new>

const CvInterfaceEntry* CICGroup::Table() {
  static const CvInterfaceEntry table[] = {CvEntryAs<CICGroup, IICGroup3>(IID_IICGroup),
                                           CvEntryAs<CICGroup, IICGroup3>(IID_IICGroup2),
                                           CvEntry<CICGroup, IICGroup3>(), CvEndEntry()};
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

HRESULT CICGroup::FinalConstruct() {
  HRESULT hr = CUserDirectory::Current(&directory_);
  if (FAILED(hr) || !CUserDirectory::IsOwnGroup(group_)) return hr;
  GroupRecord record;
  if (FAILED(hr = directory_->GroupRecordOf(group_, &record))) return hr;
  record_ = std::move(record);
  return S_OK;
}

HRESULT CICGroup::get_Name(BSTR* name) { return KsAnswerText(record_ ? record_->name : group_.name, name); }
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
    if (auto user = directory->FindUser(name)) members.push_back(std::move(*user));
  return CICUsers::Create(std::move(members), IID_IICUsers, reinterpret_cast<void**>(users));
}

HRESULT CICGroup::get_Groups(IICGroups** groups) {
  if (!groups) return E_POINTER;
  *groups = nullptr;
  return CICGroups::Create({}, IID_IICGroups, reinterpret_cast<void**>(groups));
}

HRESULT CICGroup::CheckChangeable() {
  if (record_) return S_OK;
  const std::u16string text = u"The group '" + group_.name + u"' is one of the computer's groups: the system changes it.";
  return CvSetErrorInfo(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), u"UserDatabase", text.c_str());
}

HRESULT CICGroup::SetRecordText(BSTR value, std::u16string GroupRecord::*field) {
  const HRESULT hr = CheckChangeable();
  if (SUCCEEDED(hr)) (*record_).*field = value ? value : u"";
  return hr;
}

HRESULT CICGroup::put_Name(BSTR name) {
  return SetRecordText(name, &GroupRecord::name);
}

HRESULT CICGroup::get_DisplayName(BSTR* name) {
  return KsAnswerText(record_ ? record_->displayName : group_.name, name);
}

HRESULT CICGroup::put_DisplayName(BSTR name) {
  return SetRecordText(name, &GroupRecord::displayName);
}

HRESULT CICGroup::get_Description(BSTR* description) {
  return KsAnswerText(record_ ? record_->description : group_.comment, description);
}

HRESULT CICGroup::put_Description(BSTR description) {
  return SetRecordText(description, &GroupRecord::description);
}

HRESULT CICGroup::Update(VARIANT_BOOL) {
  HRESULT hr = CheckChangeable();
  if (FAILED(hr) || FAILED(hr = KsCheckUserDatabaseWriter())) return hr;
  if (FAILED(hr = directory_->WriteGroup(*record_))) return hr;
  group_.name = record_->name;
  group_.comment = record_->description;
  return S_OK;
}

HRESULT CICGroup::SetMember(const VARIANT& user, bool member) {
  HRESULT hr = CheckChangeable();
  if (FAILED(hr) || FAILED(hr = KsCheckUserDatabaseWriter())) return hr;
  std::u16string name;
  if (FAILED(KsKeyText(user, &name))) return E_INVALIDARG;
  cvsec::DirectoryUser account;
  if (FAILED(hr = directory_->ResolveAccount(name.c_str(), &account))) return hr;
  return directory_->SetMember(group_, account.name, member);
}

HRESULT CICGroup::AddUser(VARIANT user) { return SetMember(user, true); }
HRESULT CICGroup::RemoveUser(VARIANT user) { return SetMember(user, false); }
