// One group of the direct provider: a group of the machine's accounts (or one of the built-in groups), or one of
// the provider's own groups. Groups hold users only, so a group contains no groups. Only the provider's own groups
// may be changed: a name or texts set are held until Update, members join and leave at once.
#pragma once

#include "CUserDirectory.h"
#include "KsRecordMethods.h"

#include <userdb/UserDatabaseProvider_NotImpl.h>

#include <Com/ObjectRoot.h>
#include <Security/AccountDirectory.h>

#include <memory>
#include <optional>

class CICGroup final : public CvObjectRoot, public IICGroup3NotImpl {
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
  KS_IICGROUP3_METHODS

 private:
  explicit CICGroup(cvsec::DirectoryGroup group) : group_(std::move(group)) {}
  HRESULT FinalConstruct() override;
  // S_OK for one of the provider's own groups; ERROR_NOT_SUPPORTED, with an error object, for a machine group.
  HRESULT CheckChangeable();
  // Sets a text of the own group's record (held until Update) where CheckChangeable allows it.
  HRESULT SetRecordText(BSTR value, std::u16string GroupRecord::*field);
  // Whether the caller may write and the group may be changed; then the user a key names joins or leaves.
  HRESULT SetMember(const VARIANT& user, bool member);

  cvsec::DirectoryGroup group_;
  std::shared_ptr<CUserDirectory> directory_;
  std::optional<GroupRecord> record_;  // an own group's stored values with what was set since
};
