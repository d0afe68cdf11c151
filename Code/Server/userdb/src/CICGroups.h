// A collection of groups of the direct provider, as it was when it was made.
#pragma once

#include <userdb/UserDatabaseProvider_NotImpl.h>

#include <Com/ObjectRoot.h>
#include <Security/AccountDirectory.h>

#include <vector>

class CICGroups final : public CvObjectRoot, public IICGroupsNotImpl {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  static HRESULT Create(std::vector<cvsec::DirectoryGroup> groups, REFIID iid, void** ppv);

  HRESULT get_Count(LONG* count) override;
  HRESULT get_Names(VARIANT* names) override;
  HRESULT get_Sids(VARIANT* sids) override;
  // key: an index from 0, or a name or SID text of a member.
  HRESULT get_Item(VARIANT key, IICGroup** group) override;

 private:
  explicit CICGroups(std::vector<cvsec::DirectoryGroup> groups) : groups_(std::move(groups)) {}

  std::vector<cvsec::DirectoryGroup> groups_;
};
