// One user of the direct provider: a machine account and its row in the provider's database. Values set on the
// object are held until Save(0) or Update stores them (Save with another mode reads the stored ones again); the
// locked flag is stored at once, so that it takes effect at the user's next log-on. Only the server's
// administrators may store.
#pragma once

#include "CUserDirectory.h"

#include <userdb/UserDatabaseProvider_NotImpl.h>

#include <Com/ObjectRoot.h>

#include <memory>
#include <vector>

class CICUser final : public CvObjectRoot, public IICUser5NotImpl {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  static HRESULT Create(const cvsec::DirectoryUser& account, REFIID iid, void** ppv);

  HRESULT get_Id(LONG* id) override;
  HRESULT get_Name(BSTR* name) override;
  HRESULT put_Name(BSTR name) override;
  HRESULT get_AccountName(BSTR* account) override;
  HRESULT get_FullName(BSTR* fullName) override;
  HRESULT get_Email(BSTR* email) override;
  HRESULT put_Email(BSTR email) override;
  HRESULT get_Recipient(BSTR* recipient) override;
  HRESULT put_Recipient(BSTR recipient) override;
  HRESULT get_ToDoList(BSTR* list) override;
  HRESULT put_ToDoList(BSTR list) override;
  HRESULT get_Sid(BSTR* sid) override;
  HRESULT get_GroupNames(VARIANT* names) override;
  HRESULT get_Domain(BSTR* domain) override;
  HRESULT get_IsAdministrator(VARIANT_BOOL* administrator) override;
  HRESULT Save(SHORT mode) override;
  HRESULT get_Groups(IICGroups** groups) override;
  HRESULT get_Disabled(VARIANT_BOOL* disabled) override;
  HRESULT GetColleagues(SHORT kind, IICUsers** users) override;
  HRESULT get_Locked(VARIANT_BOOL* locked) override;
  HRESULT put_Locked(SHORT locked) override;
  HRESULT put_FullName(BSTR fullName) override;
  HRESULT get_Initials(BSTR* initials) override;
  HRESULT put_Initials(BSTR initials) override;
  HRESULT get_Title(BSTR* title) override;
  HRESULT put_Title(BSTR title) override;
  HRESULT get_OrganizationalUnit(BSTR* unit) override;
  HRESULT put_OrganizationalUnit(BSTR unit) override;
  HRESULT get_Description(BSTR* description) override;
  HRESULT put_Description(BSTR description) override;
  HRESULT get_Manager(VARIANT* manager) override;
  HRESULT put_Manager(VARIANT manager) override;
  HRESULT get_Active(VARIANT_BOOL* active) override;
  HRESULT put_Active(VARIANT_BOOL active) override;
  HRESULT Update(VARIANT_BOOL flag) override;
  HRESULT get_Accounts(VARIANT* accounts) override;
  HRESULT AddAccount(BSTR account, LONG position) override;
  HRESULT ClearAccounts() override;
  HRESULT get_EmailAddresses(VARIANT* addresses) override;
  HRESULT AddEmailAddress(BSTR address, LONG position) override;
  HRESULT ClearEmailAddresses() override;
  HRESULT get_ExternalUser(VARIANT_BOOL* external) override;
  HRESULT put_ExternalUser(VARIANT_BOOL external) override;
  HRESULT get_ExternalKey(BSTR* key) override;
  HRESULT put_ExternalKey(BSTR key) override;
  HRESULT get_Address(BSTR* address) override;
  HRESULT put_Address(BSTR address) override;
  HRESULT get_DateAdded(DATE* added) override;
  HRESULT put_DateAdded(DATE added) override;
  HRESULT get_DateModified(DATE* modified) override;
  HRESULT put_DateModified(DATE modified) override;
  HRESULT get_AddedBy(VARIANT* user) override;
  HRESULT put_AddedBy(VARIANT user) override;
  HRESULT get_ModifiedBy(VARIANT* user) override;
  HRESULT put_ModifiedBy(VARIANT user) override;
  HRESULT GetUsers(VARIANT_BOOL offered, IICUsers** users) override;

 private:
  CICUser(std::shared_ptr<CUserDirectory> directory, cvsec::DirectoryUser account)
      : directory_(std::move(directory)), account_(std::move(account)) {}
  HRESULT FinalConstruct() override { return directory_->Record(account_.name, &record_); }
  // Whether the manager set may stand: a known user that is neither this one nor one of its subordinates.
  HRESULT CheckManager();
  // The ids of this user's managers, nearest first (a loop in stored data ends the chain).
  std::vector<LONG> ManagerChain(const std::vector<cvsec::DirectoryUser>& users);

  std::shared_ptr<CUserDirectory> directory_;
  cvsec::DirectoryUser account_;
  UserRecord record_;  // the stored row with what was set since
};
