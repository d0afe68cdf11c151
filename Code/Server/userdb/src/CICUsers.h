// A collection of users of the direct provider, as it was when it was made.
#pragma once

#include <userdb/UserDatabaseProvider_NotImpl.h>

#include <Com/ObjectRoot.h>
#include <Security/AccountDirectory.h>

#include <vector>

class CICUsers final : public CvObjectRoot, public IICUsersNotImpl {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  static HRESULT Create(std::vector<cvsec::DirectoryUser> users, REFIID iid, void** ppv);

  HRESULT get_Count(LONG* count) override;
  // The table of KsAnswerUserTable: numbers and names, with the full names and the active and locked flags.
  HRESULT get_Names(VARIANT* names) override;
  HRESULT get_Sids(VARIANT* sids) override;
  // key: an index from 0, or a name or SID text of a member.
  HRESULT get_Item(VARIANT key, IICUser** user) override;

 private:
  explicit CICUsers(std::vector<cvsec::DirectoryUser> users) : users_(std::move(users)) {}

  std::vector<cvsec::DirectoryUser> users_;
};
