#include "CUserPS.h"

#include "CUserPP_General.h"
#include "CUserPP_MemberOf.h"
#include "CUserPP_Worklist.h"
#include "SnapinStrings.h"
#include "UserDatabaseGuard.h"

#include <userdb/UserDatabaseProvider.h>

#include <Com/BStr.h>
#include <Com/OleAuto.h>

namespace {

constexpr UINT kIdsCaption = 1085;          // "%ls Properties"
constexpr UINT kIdsCaptionWithName = 1086;  // "%ls (%ls) Properties"

HRESULT LookUpUser(IICUserDB* database, const CString& account, IICUser4** user) {
  if (!database) return E_NOINTERFACE;
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_BSTR;
  key.bstrVal = SysAllocString(account.GetString());
  if (!key.bstrVal) return E_OUTOFMEMORY;
  ComPtr<IICUser> found;
  HRESULT hr = database->GetUser(key, &found);
  VariantClear(&key);
  if (SUCCEEDED(hr) && !found) hr = E_POINTER;
  if (SUCCEEDED(hr)) hr = found->QueryInterface(IID_IICUser4, reinterpret_cast<void**>(user));
  return hr;
}

QString Caption(IICUser4* user) {
  BStr name, fullName;
  user->get_Name(&name);
  user->get_FullName(&fullName);
  const CString userName(name.Get() ? name.Get() : u"");
  CString shown(fullName.Get() ? fullName.Get() : u"");
  if (shown.IsEmpty()) shown = userName;
  CString caption;
  if (shown == userName) {
    caption.Format(LoadSnapinString(kIdsCaption), shown.GetString());
  } else {
    caption.Format(LoadSnapinString(kIdsCaptionWithName), shown.GetString(), userName.GetString());
  }
  return QString::fromUtf16(caption.GetString());
}

}  // namespace

std::unique_ptr<CUserPS> CUserPS::Create(IICUserDB* database, const CString& account, QWidget* parent) {
  ComPtr<IICUser4> user;
  if (FAILED(UserDatabaseGuard(parent).Check(LookUpUser(database, account, &user)))) return nullptr;
  BStr name;
  user->get_Name(&name);
  auto userName = std::make_shared<CString>(name.Get() ? name.Get() : account.GetString());
  std::vector<ComPtr<CcPropertyPage>> pages;
  pages.emplace_back(new CUserPP_General(user, userName.get()));
  pages.emplace_back(new CUserPP_MemberOf(user, userName.get()));
  pages.emplace_back(new CUserPP_Worklist(user, userName.get()));
  return std::unique_ptr<CUserPS>(new CUserPS(Caption(user.Get()), std::move(pages), userName, parent));
}

CUserPS::CUserPS(const QString& caption, std::vector<ComPtr<CcPropertyPage>> pages, std::shared_ptr<CString> userName,
                 QWidget* parent)
    : CcPropertySheet(caption, std::move(pages), parent), userName_(std::move(userName)) {}
