// The direct user-database provider: answers the user database's interface chain from the machine's accounts and
// the provider's own database (CUserDirectory). Made in process only; every instance works on the process's
// configured directory, so one object may serve any apartment: it is handed to every apartment of the process as
// itself (the free-threaded marshaler), which lets the set-up share one object through the global interface table.
// It does not expand account lists itself (the host does, over its account lists and groups).
#pragma once

#include <userdb/UserDatabaseProvider_NotImpl.h>

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Security/AccountDirectory.h>

class CICUserDatabase final : public CvObjectRoot, public IICUserDB7NotImpl {
 public:
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv);

  HRESULT QueryInterface(REFIID iid, void** ppv) override;
  ULONG AddRef() override { return ExternalAddRef(); }
  ULONG Release() override { return ExternalRelease(); }
  HRESULT FinalConstruct() override;
  void FinalRelease() override { marshaler_.Reset(); }

  HRESULT get_Users(IICUsers** users) override;
  HRESULT get_Groups(IICGroups** groups) override;
  HRESULT GetUserByAccount(BSTR account, IICUser** user) override;
  HRESULT GetUser(VARIANT key, IICUser** user) override;
  HRESULT GetGroupById(LONG id, IICGroup** group) override;
  HRESULT GetGroup(VARIANT key, IICGroup** group) override;
  // The user's work-list name (the stored one, else the account name).
  HRESULT GetWorkListName(BSTR key, BSTR* name) override;
  // The same; naming is not used.
  HRESULT GetUserName(IUnknown* naming, BSTR key, BSTR* name) override;
  // The account's full name, else the account name itself.
  HRESULT GetDisplayName(BSTR account, BSTR* name) override;
  // The account's full name; empty when it has none.
  HRESULT GetFullName(BSTR account, BSTR* fullName) override;
  HRESULT GetGroupsOfUser(BSTR account, VARIANT_BOOL nested, VARIANT* names) override;
  HRESULT GetAccountList(VARIANT selector, LONG options, VARIANT* accounts) override;
  // id 1 e-mail, 2 recipient, 3 to-do list, 4 work-list name (VT_BSTR), 5 locked (VT_BOOL), 6 the names of the
  // user's groups (VT_ARRAY|VT_BSTR); VT_EMPTY for another id.
  HRESULT GetUserValue(BSTR user, VARIANT_BOOL id, VARIANT* value) override;
  HRESULT GetGroupNames(VARIANT* names) override;
  HRESULT GetObjectType(BSTR name, LONG* kind) override;
  // The stored locked flag and the work-list name.
  HRESULT CheckAccount(IUnknown* naming, BSTR key, VARIANT_BOOL* locked, BSTR* name) override;
  HRESULT GetAccountOwner(BSTR account, BSTR* owner) override;
  HRESULT CreateUser(BSTR name, IICUser** user) override;
  HRESULT DeleteUser(VARIANT key) override;
  HRESULT CreateGroup(BSTR name, IICGroup** group) override;
  HRESULT DeleteGroup(VARIANT key) override;

 private:
  ComPtr<IUnknown> marshaler_;  // the aggregated free-threaded marshaler
};
