// A provider of the user database's interface chain over a small model, for tests of the server's hosts: users
// (a name and a locked flag under an account key), groups (a number, users and contained groups), and the
// provider's answers the hosts must cope with (an expansion it does not do, empty lists). It counts the calls the
// hosts' caches are meant to spare, and its objects answer IID_IFakeProviderObject, which no host answers.
#pragma once

#include <userdb/UserDatabaseProvider_NotImpl.h>

#include <Base/Errors.h>
#include <Com/ErrorInfo.h>
#include <Com/ObjectRoot.h>
#include <Com/OleAuto.h>

#include <map>
#include <string>
#include <vector>

inline constexpr IID IID_IFakeProviderObject = {
    0x2b1f0d6e, 0x55a1, 0x4c1e, {0x9a, 0x10, 0x3e, 0x61, 0x7c, 0x20, 0x11, 0x05}};

struct FakeUserModel {
  struct User {
    std::u16string name;
    bool locked = false;
  };
  struct Group {
    LONG number = 0;
    std::vector<std::u16string> users;
    std::vector<std::u16string> groups;
  };
  std::map<std::u16string, User> users;  // by account
  std::map<std::u16string, Group> groups;
  HRESULT expansion = E_NOTIMPL;  // what the provider's own expansion answers
  int nameCalls = 0;
  int expansionCalls = 0;
  int made = 0;  // provider objects made

  static FakeUserModel*& Current() {
    static FakeUserModel* model = nullptr;
    return model;
  }
};

// What every fake object shares: the model and the marker interface.
template <class Derived, class Interface>
class FakeObject : public CvObjectRoot, public Interface {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvHookEntry(nullptr, &AnyChainIid), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  template <class Out, class... A>
  static HRESULT Make(Out** out, A&&... args) {
    *out = nullptr;
    return CvFinishCreation(new Derived(std::forward<A>(args)...), CvIidOf<Out>(), reinterpret_cast<void**>(out));
  }

 protected:
  FakeUserModel& Model() { return *FakeUserModel::Current(); }

 private:
  // Every version of the chain and the marker are answered by the one interface.
  static HRESULT AnyChainIid(CvObjectRoot* self, REFIID iid, void** ppv) {
    if (iid != IID_IFakeProviderObject && !Derived::AnswersIid(iid) && iid != CvIidOf<typename Derived::Head>())
      return E_NOINTERFACE;
    Interface* part = static_cast<Derived*>(self);
    part->AddRef();
    *ppv = part;
    return S_OK;
  }
};

inline HRESULT FakeText(const std::u16string& text, BSTR* out) {
  *out = SysAllocString(text.c_str());
  return S_OK;
}

class FakeUser;
class FakeGroup;

class FakeUsers final : public FakeObject<FakeUsers, IICUsersNotImpl> {
 public:
  using Head = IICUsers;
  explicit FakeUsers(std::vector<std::u16string> accounts) : accounts_(std::move(accounts)) {}
  static bool AnswersIid(REFIID iid) { return iid == IID_IICCollection; }
  HRESULT get_Count(LONG* count) override {
    *count = static_cast<LONG>(accounts_.size());
    return S_OK;
  }
  HRESULT get_Item(VARIANT key, IICUser** user) override;

 private:
  std::vector<std::u16string> accounts_;
};

class FakeGroups final : public FakeObject<FakeGroups, IICGroupsNotImpl> {
 public:
  using Head = IICGroups;
  explicit FakeGroups(std::vector<std::u16string> names) : names_(std::move(names)) {}
  static bool AnswersIid(REFIID iid) { return iid == IID_IICCollection; }
  HRESULT get_Count(LONG* count) override {
    *count = static_cast<LONG>(names_.size());
    return S_OK;
  }
  // Element (0, j) the number, (1, j) the name of group j.
  HRESULT get_Names(VARIANT* names) override {
    VariantInit(names);
    if (names_.empty()) return S_OK;
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {static_cast<ULONG>(names_.size()), 0}};
    names->parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
    names->vt = VT_ARRAY | VT_VARIANT;
    for (LONG j = 0; j < static_cast<LONG>(names_.size()); ++j) {
      VARIANT name;
      name.vt = VT_BSTR;
      name.bstrVal = SysAllocString(names_[j].c_str());
      LONG at[2] = {1, j};
      SafeArrayPutElement(names->parray, at, &name);
      VariantClear(&name);
    }
    return S_OK;
  }
  HRESULT get_Item(VARIANT key, IICGroup** group) override;

 private:
  std::vector<std::u16string> names_;
};

class FakeUser final : public FakeObject<FakeUser, IICUser4NotImpl> {
 public:
  using Head = IICUser4;
  explicit FakeUser(std::u16string account) : account_(std::move(account)) {}
  static bool AnswersIid(REFIID iid) {
    return iid == IID_IICUser || iid == IID_IICUser2 || iid == IID_IICUser3 || iid == IID_IICUser4;
  }
  HRESULT get_Name(BSTR* name) override { return FakeText(Model().users[account_].name, name); }
  HRESULT put_Name(BSTR name) override {
    Model().users[account_].name = name;
    return S_OK;
  }
  HRESULT Save(SHORT) override { return S_OK; }
  HRESULT get_Groups(IICGroups** groups) override {
    std::vector<std::u16string> names;
    for (const auto& [name, group] : Model().groups)
      for (const auto& member : group.users)
        if (member == account_) names.push_back(name);
    return FakeGroups::Make(groups, std::move(names));
  }
  HRESULT GetColleagues(SHORT, IICUsers** users) override {
    return FakeUsers::Make(users, std::vector<std::u16string>{account_});
  }
  HRESULT get_Locked(VARIANT_BOOL* locked) override {
    *locked = Model().users[account_].locked ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_Locked(SHORT locked) override {
    Model().users[account_].locked = locked != 0;
    return S_OK;
  }

 private:
  std::u16string account_;
};

class FakeGroup final : public FakeObject<FakeGroup, IICGroup2NotImpl> {
 public:
  using Head = IICGroup2;
  explicit FakeGroup(std::u16string name) : name_(std::move(name)) {}
  static bool AnswersIid(REFIID iid) { return iid == IID_IICGroup || iid == IID_IICGroup2; }
  HRESULT get_Id(LONG* id) override {
    *id = Model().groups[name_].number;
    return S_OK;
  }
  HRESULT get_Name(BSTR* name) override { return FakeText(name_, name); }
  HRESULT get_Users(IICUsers** users) override { return FakeUsers::Make(users, Model().groups[name_].users); }
  HRESULT get_Groups(IICGroups** groups) override { return FakeGroups::Make(groups, Model().groups[name_].groups); }

 private:
  std::u16string name_;
};

inline HRESULT FakeUsers::get_Item(VARIANT key, IICUser** user) {
  if (key.vt != VT_I4 || key.lVal < 0 || key.lVal >= static_cast<LONG>(accounts_.size())) return E_INVALIDARG;
  return FakeUser::Make(user, accounts_[key.lVal]);
}

inline HRESULT FakeGroups::get_Item(VARIANT key, IICGroup** group) {
  if (key.vt != VT_I4 || key.lVal < 0 || key.lVal >= static_cast<LONG>(names_.size())) return E_INVALIDARG;
  return FakeGroup::Make(group, names_[key.lVal]);
}

class FakeUserDatabase final : public FakeObject<FakeUserDatabase, IICUserDB6NotImpl> {
 public:
  using Head = IICUserDB6;
  static bool AnswersIid(REFIID iid) {
    return iid == IID_IICUserDB || iid == IID_IICUserDB2 || iid == IID_IICUserDB3 || iid == IID_IICUserDB4 ||
           iid == IID_IICUserDB5 || iid == IID_IICUserDB6;
  }
  static HRESULT Create(IUnknown*, REFIID iid, void** ppv) {
    ++FakeUserModel::Current()->made;
    return CvFinishCreation(new FakeUserDatabase(), iid, ppv);
  }

  HRESULT get_Users(IICUsers** users) override {
    std::vector<std::u16string> accounts;
    for (const auto& [account, user] : Model().users) accounts.push_back(account);
    return FakeUsers::Make(users, std::move(accounts));
  }
  HRESULT get_Groups(IICGroups** groups) override {
    std::vector<std::u16string> names;
    for (const auto& [name, group] : Model().groups) names.push_back(name);
    return FakeGroups::Make(groups, std::move(names));
  }
  HRESULT GetUser(VARIANT key, IICUser** user) override {
    *user = nullptr;
    if (key.vt != VT_BSTR || !Model().users.count(key.bstrVal))
      return CvSetErrorInfo(HRESULT_FROM_WIN32(NERR_UserNotFound), u"FakeUserDatabase", u"no such fake user");
    return FakeUser::Make(user, std::u16string(key.bstrVal));
  }
  HRESULT GetGroup(VARIANT key, IICGroup** group) override {
    *group = nullptr;
    if (key.vt != VT_BSTR || !Model().groups.count(key.bstrVal))
      return CvSetErrorInfo(HRESULT_FROM_WIN32(NERR_GroupNotFound), u"FakeUserDatabase", u"no such fake group");
    return FakeGroup::Make(group, std::u16string(key.bstrVal));
  }
  HRESULT GetWorkListName(BSTR key, BSTR* name) override { return GetUserName(nullptr, key, name); }
  HRESULT GetUserName(IUnknown*, BSTR key, BSTR* name) override {
    ++Model().nameCalls;
    if (!key || !Model().users.count(key))
      return CvSetErrorInfo(HRESULT_FROM_WIN32(NERR_UserNotFound), u"FakeUserDatabase", u"no such fake user");
    return FakeText(Model().users[key].name, name);
  }
  // VT_EMPTY: every user; VT_I4: the users of that group number; an array of names: the users among them.
  HRESULT GetAccountList(VARIANT selector, LONG, VARIANT* accounts) override {
    std::vector<std::u16string> found;
    if (selector.vt == VT_EMPTY) {
      for (const auto& [account, user] : Model().users) found.push_back(account);
    } else if (selector.vt == VT_I4) {
      for (const auto& [name, group] : Model().groups)
        if (group.number == selector.lVal) found = group.users;
    } else if (selector.vt == (VT_ARRAY | VT_VARIANT)) {
      LONG lower = 0, upper = -1;
      SafeArrayGetLBound(selector.parray, 1, &lower);
      SafeArrayGetUBound(selector.parray, 1, &upper);
      for (LONG i = lower; i <= upper; ++i) {
        VARIANT name;
        VariantInit(&name);
        SafeArrayGetElement(selector.parray, &i, &name);
        if (name.vt == VT_BSTR && Model().users.count(name.bstrVal)) found.push_back(name.bstrVal);
        VariantClear(&name);
      }
    }
    VariantInit(accounts);
    if (found.empty()) return S_OK;
    SAFEARRAYBOUND bounds[2] = {{4, 0}, {static_cast<ULONG>(found.size()), 0}};
    accounts->parray = SafeArrayCreate(VT_BSTR, 2, bounds);
    accounts->vt = VT_ARRAY | VT_BSTR;
    for (LONG j = 0; j < static_cast<LONG>(found.size()); ++j) {
      BSTR name = SysAllocString(found[j].c_str());
      LONG at[2] = {0, j};
      SafeArrayPutElement(accounts->parray, at, name);
      SysFreeString(name);
    }
    return S_OK;
  }
  HRESULT GetUserValue(BSTR, VARIANT_BOOL, VARIANT* value) override {
    VariantInit(value);
    return S_OK;
  }
  HRESULT GetGroupNames(VARIANT* names) override {
    VariantInit(names);
    return S_OK;
  }
  HRESULT ExpandAccountList(VARIANT, VARIANT_BOOL, VARIANT, VARIANT* names) override {
    ++Model().expansionCalls;
    VariantInit(names);
    if (SUCCEEDED(Model().expansion)) {
      names->vt = VT_BSTR;
      names->bstrVal = SysAllocString(u"expanded by the provider");
    }
    return Model().expansion;
  }
};
