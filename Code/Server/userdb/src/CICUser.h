// One user of the direct provider: a machine account and its row in the provider's database. Values set on the
// object are held until Save(0) or Update stores them (Save with another mode reads the stored ones again); the
// locked flag is stored at once, so that it takes effect at the user's next log-on. Only the server's
// administrators may store.
#pragma once

#include "CUserDirectory.h"
#include "KsRecordMethods.h"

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
  KS_IICUSER5_METHODS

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
