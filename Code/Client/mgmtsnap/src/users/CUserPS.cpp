#include "CUserPS.h"

#include "CUserPP_Account.h"
#include "CUserPP_EMail.h"
#include "CUserPP_General.h"
#include "CUserPP_Recipient.h"
#include "CUserPP_Subordinates.h"
#include "CUserPP_MemberOf.h"
#include "CUserPP_Worklist.h"
#include "SnapinStrings.h"
#include "UserDatabaseGuard.h"
#include "UserObjects.h"

#include <userdb/UserDatabaseProvider.h>

#include <Com/BStr.h>
#include <Com/OleAuto.h>

namespace {

constexpr UINT kIdsCaption = 1085;          // "%ls Properties"
constexpr UINT kIdsCaptionWithName = 1086;  // "%ls (%ls) Properties"

QString Caption(IICUser5* user) {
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

std::unique_ptr<CUserPS> CUserPS::Create(IICUserDB* database, const CString& account, QWidget* parent,
                                         const CcVariant* users, IUnknown* server) {
  ComPtr<IICUser5> user;
  if (FAILED(UserDatabaseGuard(parent).Check(KsGetUser(database, account, &user)))) return nullptr;
  BStr name;
  user->get_Name(&name);
  auto userName = std::make_shared<CString>(name.Get() ? name.Get() : account.GetString());
  UserPageContext context;
  context.database = database;
  context.user = user;
  context.userName = userName.get();
  context.users = users;
  context.server = server;
  std::vector<ComPtr<CcPropertyPage>> pages;
  pages.emplace_back(new CUserPP_General(context));
  pages.emplace_back(new CUserPP_Recipient(context));
  pages.emplace_back(new CUserPP_MemberOf(context));
  pages.emplace_back(new CUserPP_Account(context));
  pages.emplace_back(new CUserPP_EMail(context));
  pages.emplace_back(new CUserPP_Worklist(context));
  pages.emplace_back(new CUserPP_Subordinates(context));
  return std::unique_ptr<CUserPS>(new CUserPS(Caption(user.Get()), std::move(pages), userName, parent));
}

CUserPS::CUserPS(const QString& caption, std::vector<ComPtr<CcPropertyPage>> pages, std::shared_ptr<CString> userName,
                 QWidget* parent)
    : CcPropertySheet(caption, std::move(pages), parent), userName_(std::move(userName)) {}
