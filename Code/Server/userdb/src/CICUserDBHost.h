// The user-database host: the class the object layer creates (CLSID_ICUserDB) to reach the user database. It
// holds one provider object and answers the provider's whole interface chain on one interface, forwarding each
// slot, with four additions: the users, groups and collections the provider gives are handed out as the server's
// hosts of them; the work-list name operations go through the process's work-list name cache (a lookup key
// resolved once is not asked of the provider again while its entry lives); the user-value and group-name lists are
// never VT_EMPTY; and the account-list expansion is the host's own once the provider shows it does not do it.
//
// The object layer calls it through its own views of the chain (the accounts view of IICUserDB5 and the values
// view of IICUserDB4), whose slots have the same shape. Lives in the apartment of its maker.
#pragma once

#include <userdb/UserDatabaseProvider.h>

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>

class CICUserDBHost final : public CvObjectRoot, public IICUserDB7 {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  // Makes the host with a provider object of the provider chosen at set-up (the direct one when there was none);
  // the provider's creation failure fails the host's.
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv);

  // The dispatch slots: there is no type library to dispatch from.
  HRESULT Slot3() override { return E_NOTIMPL; }
  HRESULT Slot4() override { return E_NOTIMPL; }
  HRESULT Slot5() override { return E_NOTIMPL; }
  HRESULT Slot6() override { return E_NOTIMPL; }
  HRESULT get_Users(IICUsers** users) override;
  HRESULT get_Groups(IICGroups** groups) override;
  HRESULT GetUserByAccount(BSTR account, IICUser** user) override;
  HRESULT GetUser(VARIANT key, IICUser** user) override;
  HRESULT Slot11() override;
  HRESULT GetGroupById(LONG id, IICGroup** group) override;
  HRESULT GetGroup(VARIANT key, IICGroup** group) override;
  HRESULT Slot14() override;
  HRESULT GetWorkListName(BSTR key, BSTR* name) override;
  HRESULT GetUserName(IUnknown* naming, BSTR key, BSTR* name) override;
  HRESULT GetDisplayName(BSTR account, BSTR* name) override;
  HRESULT GetFullName(BSTR account, BSTR* fullName) override;
  HRESULT GetGroupsOfUser(BSTR account, VARIANT_BOOL nested, VARIANT* names) override;
  HRESULT GetAccountList(VARIANT selector, LONG options, VARIANT* accounts) override;
  HRESULT Slot21(VARIANT first, VARIANT second, VARIANT third, VARIANT* value) override;
  HRESULT GetUserValue(BSTR user, VARIANT_BOOL id, VARIANT* value) override;
  HRESULT GetGroupNames(VARIANT* names) override;
  HRESULT GetObjectType(BSTR name, LONG* kind) override;
  HRESULT CheckAccount(IUnknown* naming, BSTR key, VARIANT_BOOL* locked, BSTR* name) override;
  HRESULT ExpandAccountList(VARIANT accounts, VARIANT_BOOL recurse, VARIANT order, VARIANT* names) override;
  HRESULT GetAccountOwner(BSTR account, BSTR* owner) override;
  HRESULT CreateUser(BSTR name, IICUser** user) override;
  HRESULT DeleteUser(VARIANT key) override;
  HRESULT CreateGroup(BSTR name, IICGroup** group) override;
  HRESULT DeleteGroup(VARIANT key) override;

 private:
  explicit CICUserDBHost(ComPtr<IICUserDB> provider) : provider_(std::move(provider)) {}
  // The work-list name of key and that user's locked flag: from the cache, else from the provider (slot 15 when
  // naming is not used, else slot 16), then cached.
  HRESULT WorkListName(bool withNaming, IUnknown* naming, BSTR key, BSTR* name, bool* flag);
  // The locked flag of the user a lookup key names, through the provider's user object.
  HRESULT LockedFlag(BSTR key, bool* flag);

  ComPtr<IICUserDB> provider_;
  bool providerExpands_ = true;  // until the provider shows it does not expand account lists
};
