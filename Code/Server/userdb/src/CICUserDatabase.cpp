#include "CICUserDatabase.h"

#include "CICGroup.h"
#include "CICGroups.h"
#include "CICUser.h"
#include "CICUsers.h"
#include "CUserDirectory.h"
#include "KsAccountSids.h"
#include "KsDomainDirectory.h"
#include "KsProviderAnswers.h"
#include "KsWriteAccess.h"

#include <Base/Errors.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/StdRuntime.h>
#include <ComRuntime/Marshal.h>
#include <Directory/DsApi.h>
#include <Directory/NetApi.h>
#include <Base/Utf.h>

#include <memory>

namespace {

HRESULT CurrentDirectory(std::shared_ptr<CUserDirectory>* directory) { return CUserDirectory::Current(directory); }

// The user a logon or account name stands for; another domain's account is asked of that domain's directory.
HRESULT ResolveUser(const std::u16string& name, cvsec::DirectoryUser* user) {
  std::u16string domain;
  if (KsIsOtherDomainName(name, &domain)) return KsAskDomainDirectory(domain);
  std::shared_ptr<CUserDirectory> directory;
  const HRESULT hr = CurrentDirectory(&directory);
  return FAILED(hr) ? hr : directory->ResolveAccount(name.c_str(), user);
}

HRESULT UnknownGroup(const std::u16string& key) {
  const std::u16string text = u"The group '" + key + u"' is not known to the user database.";
  return CvSetErrorInfo(HRESULT_FROM_WIN32(NERR_GroupNotFound), u"UserDatabase", text.c_str());
}

HRESULT UnknownUser(const std::u16string& key) {
  const std::u16string text = u"The user '" + key + u"' is not known to the user database.";
  return CvSetErrorInfo(HRESULT_FROM_WIN32(NERR_UserNotFound), u"UserDatabase", text.c_str());
}

HRESULT ResolveGroupByName(const std::u16string& name, cvsec::DirectoryGroup* group) {
  std::u16string domain;
  if (KsIsOtherDomainName(name, &domain)) return KsAskDomainDirectory(domain);
  const size_t slash = name.find(u'\\');
  const std::u16string bare = slash == std::u16string::npos ? name : name.substr(slash + 1);
  std::shared_ptr<CUserDirectory> directory;
  const HRESULT hr = CurrentDirectory(&directory);
  if (FAILED(hr)) return hr;
  auto found = bare.empty() ? std::nullopt : directory->FindGroup(bare);
  if (!found) return UnknownGroup(name);
  *group = std::move(*found);
  return S_OK;
}

HRESULT ResolveGroupByNumber(LONG number, cvsec::DirectoryGroup* group) {
  std::shared_ptr<CUserDirectory> directory;
  const HRESULT hr = CurrentDirectory(&directory);
  if (FAILED(hr)) return hr;
  for (cvsec::DirectoryGroup& candidate : directory->Groups()) {
    if (KsGroupNumber(candidate) == number) {
      *group = std::move(candidate);
      return S_OK;
    }
  }
  return UnknownGroup(std::u16string(u"#") + Utf8ToWide(std::to_string(number)));
}

HRESULT ResolveGroupKey(const VARIANT& key, cvsec::DirectoryGroup* group) {
  LONG number = 0;
  if (KsKeyIndex(key, &number)) return ResolveGroupByNumber(number, group);
  std::u16string text;
  if (FAILED(KsKeyText(key, &text))) return E_INVALIDARG;
  if (!KsIsSidText(text)) return ResolveGroupByName(text, group);
  for (cvsec::DirectoryGroup& candidate : cvsec::DirectoryGroups()) {
    if (KsSidText(candidate.sid) == text) {
      *group = std::move(candidate);
      return S_OK;
    }
  }
  return UnknownGroup(text);
}

HRESULT ResolveUserKey(const VARIANT& key, cvsec::DirectoryUser* user) {
  LONG id = 0;
  if (KsKeyIndex(key, &id)) {
    std::shared_ptr<CUserDirectory> directory;
    const HRESULT hr = CurrentDirectory(&directory);
    if (FAILED(hr)) return hr;
    for (cvsec::DirectoryUser& candidate : directory->Users()) {
      if (static_cast<LONG>(candidate.uid) == id) {
        *user = std::move(candidate);
        return S_OK;
      }
    }
    return UnknownUser(std::u16string(u"#") + Utf8ToWide(std::to_string(id)));
  }
  std::u16string text;
  if (FAILED(KsKeyText(key, &text))) return E_INVALIDARG;
  if (!KsIsSidText(text)) return ResolveUser(text, user);
  std::u16string name;
  SID_NAME_USE use = SidTypeUnknown;
  if (FAILED(KsAccountOfSid(text, &name, &use)) || use != SidTypeUser) return UnknownUser(text);
  return ResolveUser(name, user);
}

// The names a selector of the account list gives: one VT_BSTR, or an array of VT_BSTR or VT_VARIANT texts.
HRESULT SelectorNames(const VARIANT& selector, std::vector<std::u16string>* names) {
  std::u16string text;
  if (SUCCEEDED(KsKeyText(selector, &text))) {
    names->push_back(text);
    return S_OK;
  }
  const bool byRef = (selector.vt & VT_BYREF) != 0;
  SAFEARRAY* array = byRef ? (selector.pparray ? *selector.pparray : nullptr) : selector.parray;
  const VARTYPE element = selector.vt & ~(VT_ARRAY | VT_BYREF);
  if (!(selector.vt & VT_ARRAY) || !array || SafeArrayGetDim(array) != 1 ||
      (element != VT_BSTR && element != VT_VARIANT))
    return E_INVALIDARG;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = S_OK;
    if (element == VT_BSTR) {
      value.vt = VT_BSTR;
      hr = SafeArrayGetElement(array, &i, &value.bstrVal);
    } else {
      hr = SafeArrayGetElement(array, &i, &value);
      if (SUCCEEDED(hr)) hr = VariantChangeType(&value, &value, 0, VT_BSTR);
    }
    if (SUCCEEDED(hr)) names->push_back(value.bstrVal ? value.bstrVal : u"");
    VariantClear(&value);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The account list's format: four strings per account (account name, full name, SID text, kind) over the accounts.
HRESULT AnswerAccountList(const std::vector<cvsec::DirectoryUser>& users, VARIANT* accounts) {
  if (users.empty()) return S_OK;
  SAFEARRAYBOUND bounds[2] = {{4, 0}, {static_cast<ULONG>(users.size()), 0}};
  SAFEARRAY* array = SafeArrayCreate(VT_BSTR, 2, bounds);
  if (!array) return E_OUTOFMEMORY;
  HRESULT hr = S_OK;
  for (LONG j = 0; j < static_cast<LONG>(users.size()) && SUCCEEDED(hr); ++j) {
    const std::u16string fields[4] = {users[j].name, users[j].fullName, KsAccountSidText(users[j].name), u"user"};
    for (LONG i = 0; i < 4 && SUCCEEDED(hr); ++i) {
      BSTR text = SysAllocStringLen(fields[i].data(), static_cast<UINT>(fields[i].size()));
      LONG at[2] = {i, j};
      hr = text ? SafeArrayPutElement(array, at, text) : E_OUTOFMEMORY;
      SysFreeString(text);
    }
  }
  if (FAILED(hr)) {
    SafeArrayDestroy(array);
    return hr;
  }
  accounts->vt = VT_ARRAY | VT_BSTR;
  accounts->parray = array;
  return S_OK;
}

// Whether the account domain has a controller whose global groups would count too: none on a machine in no
// domain, which the directory reports as no such domain (that is no failure: there are just no global groups).
HRESULT AskForGlobalGroups() {
  DOMAIN_CONTROLLER_INFOW* controller = nullptr;
  const DWORD code = DsGetDcNameW(nullptr, cvsec::AccountDomainName().c_str(), nullptr, nullptr,
                                  DS_DIRECTORY_SERVICE_REQUIRED | DS_RETURN_FLAT_NAME, &controller);
  if (code == ERROR_NO_SUCH_DOMAIN || code == NERR_DCNotFound) return S_OK;
  if (code != ERROR_SUCCESS) return HRESULT_FROM_WIN32(code);
  const std::u16string server = controller && controller->DomainControllerName ? controller->DomainControllerName : u"";
  NetApiBufferFree(controller);
  return KsAskDomainDirectory(server);
}

}  // namespace

const CvInterfaceEntry* CICUserDatabase::Table() {
  static const CvInterfaceEntry table[] = {CvEntryAs<CICUserDatabase, IICUserDB7>(IID_IICUserDB),
                                           CvEntryAs<CICUserDatabase, IICUserDB7>(IID_IICUserDB2),
                                           CvEntryAs<CICUserDatabase, IICUserDB7>(IID_IICUserDB3),
                                           CvEntryAs<CICUserDatabase, IICUserDB7>(IID_IICUserDB4),
                                           CvEntryAs<CICUserDatabase, IICUserDB7>(IID_IICUserDB5),
                                           CvEntryAs<CICUserDatabase, IICUserDB7>(IID_IICUserDB6),
                                           CvEntry<CICUserDatabase, IICUserDB7>(),
                                           CvEndEntry()};
  return table;
}

HRESULT CICUserDatabase::Create(IUnknown* outer, REFIID iid, void** ppv) {
  return CvCreator<CICUserDatabase>::CreateInstance(outer, iid, ppv);
}

HRESULT CICUserDatabase::QueryInterface(REFIID iid, void** ppv) {
  if (iid == IID_IMarshal && marshaler_) return marshaler_->QueryInterface(iid, ppv);
  return ExternalQueryInterface(iid, ppv);
}

HRESULT CICUserDatabase::FinalConstruct() {
  return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &marshaler_);
}

HRESULT CICUserDatabase::get_Users(IICUsers** users) {
  if (!users) return E_POINTER;
  *users = nullptr;
  std::shared_ptr<CUserDirectory> directory;
  const HRESULT hr = CurrentDirectory(&directory);
  if (FAILED(hr)) return hr;
  return CICUsers::Create(directory->Users(), IID_IICUsers, reinterpret_cast<void**>(users));
}

HRESULT CICUserDatabase::get_Groups(IICGroups** groups) {
  if (!groups) return E_POINTER;
  *groups = nullptr;
  std::shared_ptr<CUserDirectory> directory;
  const HRESULT hr = CurrentDirectory(&directory);
  if (FAILED(hr)) return hr;
  return CICGroups::Create(directory->Groups(), IID_IICGroups, reinterpret_cast<void**>(groups));
}

HRESULT CICUserDatabase::GetUserByAccount(BSTR account, IICUser** user) {
  if (!user) return E_POINTER;
  *user = nullptr;
  cvsec::DirectoryUser found;
  const HRESULT hr = ResolveUser(account ? account : u"", &found);
  return FAILED(hr) ? hr : CICUser::Create(found, IID_IICUser, reinterpret_cast<void**>(user));
}

HRESULT CICUserDatabase::GetUser(VARIANT key, IICUser** user) {
  if (!user) return E_POINTER;
  *user = nullptr;
  cvsec::DirectoryUser found;
  const HRESULT hr = ResolveUserKey(key, &found);
  return FAILED(hr) ? hr : CICUser::Create(found, IID_IICUser, reinterpret_cast<void**>(user));
}

HRESULT CICUserDatabase::GetGroupById(LONG id, IICGroup** group) {
  if (!group) return E_POINTER;
  *group = nullptr;
  cvsec::DirectoryGroup found;
  const HRESULT hr = ResolveGroupByNumber(id, &found);
  return FAILED(hr) ? hr : CICGroup::Create(found, IID_IICGroup, reinterpret_cast<void**>(group));
}

HRESULT CICUserDatabase::GetGroup(VARIANT key, IICGroup** group) {
  if (!group) return E_POINTER;
  *group = nullptr;
  cvsec::DirectoryGroup found;
  const HRESULT hr = ResolveGroupKey(key, &found);
  return FAILED(hr) ? hr : CICGroup::Create(found, IID_IICGroup, reinterpret_cast<void**>(group));
}

HRESULT CICUserDatabase::GetWorkListName(BSTR key, BSTR* name) { return GetUserName(nullptr, key, name); }

HRESULT CICUserDatabase::GetUserName(IUnknown*, BSTR key, BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  std::shared_ptr<CUserDirectory> directory;
  HRESULT hr = CurrentDirectory(&directory);
  if (FAILED(hr)) return hr;
  cvsec::DirectoryUser user;
  if (FAILED(hr = ResolveUser(key ? key : u"", &user))) return hr;
  std::u16string workListName;
  if (FAILED(hr = directory->WorkListName(user.name, &workListName))) return hr;
  return KsAnswerText(workListName, name);
}

HRESULT CICUserDatabase::GetDisplayName(BSTR account, BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  cvsec::DirectoryUser user;
  const HRESULT hr = ResolveUser(account ? account : u"", &user);
  return FAILED(hr) ? hr : KsAnswerText(user.fullName.empty() ? user.name : user.fullName, name);
}

HRESULT CICUserDatabase::GetFullName(BSTR account, BSTR* fullName) {
  if (!fullName) return E_POINTER;
  *fullName = nullptr;
  cvsec::DirectoryUser user;
  const HRESULT hr = ResolveUser(account ? account : u"", &user);
  return FAILED(hr) ? hr : KsAnswerText(user.fullName, fullName);
}

HRESULT CICUserDatabase::GetGroupsOfUser(BSTR account, VARIANT_BOOL nested, VARIANT* names) {
  if (!names) return E_POINTER;
  VariantInit(names);
  cvsec::DirectoryUser user;
  HRESULT hr = ResolveUser(account ? account : u"", &user);
  if (FAILED(hr)) return hr;
  if (nested && FAILED(hr = AskForGlobalGroups())) return hr;
  return KsAnswerTexts(cvsec::DirectoryGroupsOfUser(user), names);
}

HRESULT CICUserDatabase::GetAccountList(VARIANT selector, LONG, VARIANT* accounts) {
  if (!accounts) return E_POINTER;
  VariantInit(accounts);
  std::shared_ptr<CUserDirectory> directory;
  HRESULT hr = CurrentDirectory(&directory);
  if (FAILED(hr)) return hr;
  if (selector.vt == VT_EMPTY) return AnswerAccountList(directory->Users(), accounts);
  std::vector<cvsec::DirectoryUser> users;
  LONG number = 0;
  if (KsKeyIndex(selector, &number)) {
    cvsec::DirectoryGroup group;
    if (FAILED(hr = ResolveGroupByNumber(number, &group))) return hr;
    std::vector<std::u16string> members;
    if (FAILED(hr = directory->GroupMembers(group.name, &members))) return hr;
    for (const std::u16string& name : members)
      if (auto user = directory->FindUser(name)) users.push_back(std::move(*user));
    return AnswerAccountList(users, accounts);
  }
  std::vector<std::u16string> names;
  if (FAILED(hr = SelectorNames(selector, &names))) return hr;
  // Names that are no user here (groups, "*", unknown names) add nothing: the caller expands those.
  for (const std::u16string& name : names) {
    std::u16string domain;
    if (KsIsOtherDomainName(name, &domain)) continue;
    const size_t slash = name.find(u'\\');
    auto user = directory->FindUser(slash == std::u16string::npos ? name : name.substr(slash + 1));
    if (user) users.push_back(std::move(*user));
  }
  return AnswerAccountList(users, accounts);
}

HRESULT CICUserDatabase::GetUserValue(BSTR user, VARIANT_BOOL id, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  std::shared_ptr<CUserDirectory> directory;
  HRESULT hr = CurrentDirectory(&directory);
  if (FAILED(hr)) return hr;
  cvsec::DirectoryUser account;
  if (FAILED(hr = ResolveUser(user ? user : u"", &account))) return hr;
  UserRecord record;
  if (FAILED(hr = directory->Record(account.name, &record))) return hr;
  const std::u16string* text = id == 1   ? &record.email
                               : id == 2 ? &record.recipient
                               : id == 3 ? &record.toDoList
                                         : nullptr;
  if (text || id == 4) {
    value->bstrVal =
        id == 4 ? SysAllocString(record.workListName.empty() ? account.name.c_str() : record.workListName.c_str())
                : SysAllocStringLen(text->data(), static_cast<UINT>(text->size()));
    if (!value->bstrVal) return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
  } else if (id == 5) {
    value->vt = VT_BOOL;
    value->boolVal = record.locked ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (id == 6) {
    return KsAnswerTexts(cvsec::DirectoryGroupsOfUser(account), value);
  }
  return S_OK;
}

HRESULT CICUserDatabase::GetGroupNames(VARIANT* names) {
  std::shared_ptr<CUserDirectory> directory;
  const HRESULT hr = CurrentDirectory(&directory);
  if (FAILED(hr)) return hr;
  std::vector<std::u16string> texts;
  for (const cvsec::DirectoryGroup& group : directory->Groups()) texts.push_back(group.name);
  return KsAnswerTexts(texts, names);
}

HRESULT CICUserDatabase::GetObjectType(BSTR name, LONG* kind) {
  if (!kind) return E_POINTER;
  *kind = ICUDB_OBJECT_UNKNOWN;
  const std::u16string given = name ? name : u"";
  cvsec::DirectoryUser user;
  cvsec::DirectoryGroup group;
  HRESULT hr = ResolveUser(given, &user);
  if (SUCCEEDED(hr)) {
    *kind = ICUDB_OBJECT_USER;
  } else if (SUCCEEDED(hr = ResolveGroupByName(given, &group))) {
    *kind = ICUDB_OBJECT_GROUP;
  } else if (hr == HRESULT_FROM_WIN32(NERR_GroupNotFound)) {
    hr = S_OK;  // a name that is neither is an answer, not a failure
  }
  if (SUCCEEDED(hr)) SetErrorInfo(0, nullptr);
  return hr;
}

HRESULT CICUserDatabase::CheckAccount(IUnknown*, BSTR key, VARIANT_BOOL* locked, BSTR* name) {
  if (!locked || !name) return E_POINTER;
  *locked = VARIANT_FALSE;
  *name = nullptr;
  std::shared_ptr<CUserDirectory> directory;
  HRESULT hr = CurrentDirectory(&directory);
  if (FAILED(hr)) return hr;
  cvsec::DirectoryUser user;
  if (FAILED(hr = ResolveUser(key ? key : u"", &user))) return hr;
  UserRecord record;
  if (FAILED(hr = directory->Record(user.name, &record))) return hr;
  *locked = record.locked ? VARIANT_TRUE : VARIANT_FALSE;
  return KsAnswerText(record.workListName.empty() ? user.name : record.workListName, name);
}

HRESULT CICUserDatabase::GetAccountOwner(BSTR account, BSTR* owner) {
  if (!owner) return E_POINTER;
  *owner = nullptr;
  std::shared_ptr<CUserDirectory> directory;
  HRESULT hr = CurrentDirectory(&directory);
  if (FAILED(hr)) return hr;
  std::u16string key;
  if (FAILED(hr = directory->AccountOwner(account ? account : u"", &key))) return hr;
  std::u16string name;
  if (!key.empty() && FAILED(hr = directory->WorkListName(key, &name))) return hr;
  return KsAnswerText(name, owner);
}

HRESULT CICUserDatabase::CreateGroup(BSTR name, IICGroup** group) {
  if (!group) return E_POINTER;
  *group = nullptr;
  HRESULT hr = KsCheckUserDatabaseWriter();
  if (FAILED(hr)) return hr;
  std::shared_ptr<CUserDirectory> directory;
  if (FAILED(hr = CurrentDirectory(&directory))) return hr;
  cvsec::DirectoryGroup made;
  if (FAILED(hr = directory->CreateGroup(name ? name : u"", &made))) return hr;
  return CICGroup::Create(made, IID_IICGroup, reinterpret_cast<void**>(group));
}

HRESULT CICUserDatabase::DeleteGroup(VARIANT key) {
  HRESULT hr = KsCheckUserDatabaseWriter();
  if (FAILED(hr)) return hr;
  std::shared_ptr<CUserDirectory> directory;
  if (FAILED(hr = CurrentDirectory(&directory))) return hr;
  cvsec::DirectoryGroup found;
  if (FAILED(hr = ResolveGroupKey(key, &found))) return hr;
  if (!CUserDirectory::IsOwnGroup(found)) {
    const std::u16string text = u"The group '" + found.name + u"' is one of the computer's groups: the system deletes it.";
    return CvSetErrorInfo(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), u"UserDatabase", text.c_str());
  }
  return directory->DeleteGroup(found);
}

HRESULT CICUserDatabase::CreateUser(BSTR name, IICUser** user) {
  if (!user) return E_POINTER;
  *user = nullptr;
  HRESULT hr = KsCheckUserDatabaseWriter();
  if (FAILED(hr)) return hr;
  std::shared_ptr<CUserDirectory> directory;
  if (FAILED(hr = CurrentDirectory(&directory))) return hr;
  cvsec::DirectoryUser made;
  if (FAILED(hr = directory->CreateUser(name ? name : u"", &made))) return hr;
  return CICUser::Create(made, IID_IICUser, reinterpret_cast<void**>(user));
}

HRESULT CICUserDatabase::DeleteUser(VARIANT key) {
  HRESULT hr = KsCheckUserDatabaseWriter();
  if (FAILED(hr)) return hr;
  std::shared_ptr<CUserDirectory> directory;
  if (FAILED(hr = CurrentDirectory(&directory))) return hr;
  cvsec::DirectoryUser found;
  if (FAILED(hr = ResolveUserKey(key, &found))) return hr;
  return directory->DeleteUser(found);
}
