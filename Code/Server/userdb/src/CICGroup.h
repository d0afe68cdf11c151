// One group of the direct provider: a group of the machine's accounts (or one of the built-in groups). Machine
// groups hold users only, so a group contains no groups.
#pragma once

#include <userdb/UserDatabaseProvider_NotImpl.h>

#include <Com/ObjectRoot.h>
#include <Security/AccountDirectory.h>

class CICGroup final : public CvObjectRoot, public IICGroup2NotImpl {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  static HRESULT Create(const cvsec::DirectoryGroup& group, REFIID iid, void** ppv);

  HRESULT get_Id(LONG* id) override;
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_Sid(BSTR* sid) override;
  HRESULT get_Comment(BSTR* comment) override;
  HRESULT get_Users(IICUsers** users) override;
  HRESULT get_Groups(IICGroups** groups) override;

 private:
  explicit CICGroup(cvsec::DirectoryGroup group) : group_(std::move(group)) {}

  cvsec::DirectoryGroup group_;
};
