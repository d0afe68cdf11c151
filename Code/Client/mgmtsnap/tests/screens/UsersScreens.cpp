// The users and groups of the vault server as an administrator meets them: the user list, the group dialog for a
// new and for an existing group, the user and group pickers and the pages of a user's sheet, over a user database
// with a few accounts and a group of its own.
#include "ScreenContext.h"
#include "ScreenRegistry.h"

#include "CDlgNewGroup.h"
#include "CUMSelectGroupDlg.h"
#include "CUMSelectUserDlg.h"
#include "CUserPS.h"
#include "UserObjects.h"

#include <Ccl/CcVariant.h>
#include <Ccl/DialogApi.h>
#include <KsTools/KsToolsConnection.h>
#include <Ksl/UserTables.h>
#include <TestSupport/TestAccountIds.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Activation.h>

#include <fstream>

namespace {

bool SaveDialog(ScreenContext& screens, CcDialog& dialog, const QString& name) {
  dialog.initialize();
  const bool saved = screens.SaveShown(&dialog, name);
  dialog.hide();
  return saved;
}

// A group of the user database's own with two members (made once; a later run finds it).
void MakeGroup(IICUserDB* database) {
  ComPtr<IICUserDB7> creator = KsUserDatabase7(database);
  ComPtr<IICGroup> made;
  if (creator) creator->CreateGroup(BStr(u"Reviewers").Get(), &made);
  ComPtr<IICGroup3> group;
  if (FAILED(KsGetGroup(database, CString(u"Reviewers"), &group))) return;
  group->put_DisplayName(BStr(u"Reviewers").Get());
  group->put_Description(BStr(u"Check drawings before release").Get());
  group->Update(VARIANT_FALSE);
  for (const char16_t* member : {u"alice", u"bob"}) {
    VARIANT key = KsNameVariant(CString(member));
    group->AddUser(key);
    VariantClear(&key);
  }
}

// Alice's record: her descriptive texts and manager, accounts, addresses, recipient data, who added her, and Bob as
// her subordinate, who is locked.
void FillRecords(IICUserDB* database) {
  ComPtr<IICUser5> alice, bob, carol;
  if (FAILED(KsGetUser(database, CString(u"alice"), &alice)) || FAILED(KsGetUser(database, CString(u"bob"), &bob)) ||
      FAILED(KsGetUser(database, CString(u"carol"), &carol)))
    return;
  LONG aliceId = -1, bobId = -1, carolId = -1;
  alice->get_Id(&aliceId);
  bob->get_Id(&bobId);
  carol->get_Id(&carolId);
  alice->put_Description(BStr(u"Checks and releases structural drawings").Get());
  alice->put_Initials(BStr(u"AA").Get());
  alice->put_Title(BStr(u"Senior design engineer").Get());
  alice->put_OrganizationalUnit(BStr(u"Engineering / Structures").Get());
  VARIANT aliceManager;
  VariantInit(&aliceManager);
  aliceManager.vt = VT_I4;
  aliceManager.lVal = carolId;
  alice->put_Manager(aliceManager);
  alice->ClearAccounts();
  alice->AddAccount(BStr(u"CORP\\alice").Get(), 0);
  alice->AddAccount(BStr(u"LAB\\aarcher").Get(), 1);
  alice->ClearEmailAddresses();
  alice->AddEmailAddress(BStr(u"alice.archer@example.com").Get(), 0);
  alice->AddEmailAddress(BStr(u"aa@lab.example.com").Get(), 1);
  alice->put_Address(BStr(u"Engineering, Building 4\r\n12 Harbour Road").Get());
  alice->put_ExternalKey(BStr(u"EMP-10442").Get());
  VARIANT addedBy;
  VariantInit(&addedBy);
  addedBy.vt = VT_I4;
  addedBy.lVal = bobId;
  alice->put_AddedBy(addedBy);
  alice->put_DateAdded(46000.375);
  alice->put_DateModified(46003.5);
  alice->Update(VARIANT_FALSE);
  VARIANT manager;
  VariantInit(&manager);
  manager.vt = VT_I4;
  manager.lVal = aliceId;
  bob->put_Manager(manager);
  bob->Update(VARIANT_FALSE);
  bob->put_Locked(VARIANT_TRUE);
}

}  // namespace

MGMTSNAP_SCREENS(Users) {
  if (!screens.StartVaultServer()) return false;
  std::ofstream(screens.rootPath() + "/accounts") << CvWithTestAccountIds(
      "user:alice:{0}:{0}:Alice Archer:x\n"
      "user:bob:{1}:{1}:Bob Baker:x\n"
      "user:carol:{2}:{2}:Carol Chen:!x\n"
      "group:designers:{3}:alice,bob,carol\n");
  ComPtr<IICUserDB> database;
  CoCreateInstance(CLSID_ICUserDB, nullptr, CLSCTX_INPROC_SERVER, IID_IICUserDB, reinterpret_cast<void**>(&database));
  if (!database) return false;
  MakeGroup(database.Get());
  FillRecords(database.Get());
  CcVariant users;
  KSL::GetUsers(database.Get(), nullptr, &users, 0);

  bool ok = true;
  std::unique_ptr<ConsoleWindow> console = screens.NewConsole();
  ok = console &&
       ScreenContext::SelectBelowRoot(*console, {QStringLiteral("Corvana Users and Groups"), QStringLiteral("Users")}) &&
       screens.Save(console.get(), QStringLiteral("users-list")) && ok;
  console.reset();

  {
    CDlgNewGroup dialog(nullptr, database.Get(), CString(), &users);
    dialog.initialize();
    SetDlgItemTextW(dialog.handle(), CDlgNewGroup::kName, u"Checkers");
    SetDlgItemTextW(dialog.handle(), CDlgNewGroup::kDescription, u"Second check of released drawings");
    ok = SaveDialog(screens, dialog, QStringLiteral("users-new-group")) && ok;
  }
  {
    CDlgNewGroup dialog(nullptr, database.Get(), CString(u"Reviewers"), &users);
    ok = SaveDialog(screens, dialog, QStringLiteral("users-group-properties")) && ok;
  }
  {
    CUMSelectUserDlg picker(nullptr, SelectionDialog::kNoCreate, database.Get(), nullptr, &users);
    ok = SaveDialog(screens, picker, QStringLiteral("users-select-users")) && ok;
  }
  {
    CUMSelectGroupDlg picker(nullptr, 0, database.Get());
    ok = SaveDialog(screens, picker, QStringLiteral("users-select-group")) && ok;
  }
  // The sheet holds the running server's connection, as the console's does: the Accounts page shows Check Name.
  ComPtr<DKSServer> server;
  KsToolsConnectToServer(nullptr, &server);
  std::unique_ptr<CUserPS> sheet = CUserPS::Create(database.Get(), CString(u"alice"), nullptr, &users, server.Get());
  if (!sheet) return false;
  sheet->show();
  for (int page = 0; sheet->SetActivePage(page); ++page)
    ok = screens.SaveShown(sheet.get(), QStringLiteral("users-sheet-%1").arg(page)) && ok;
  sheet->hide();
  return ok;
}
