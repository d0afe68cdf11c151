// The Upgrade Vault wizard against a running vault server: with every vault at the server's version the selection
// offers nothing and goes no further; a vault set back to an older version (as the vault server's own upgrade tests
// make one) is offered ticked, a Cancel confirmed while its upgrade runs leaves it as it was, and the next Finish
// brings it to the server's version.
#include "VaultServerFixture.h"

#include "SnapinMessageBox.h"
#include "UpgradeVaultWizard.h"

#include <KsTools/KsToolsConnection.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomServer.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogMessages.h>
#include <Ccl/CcPropertyPage.h>
#include <Ccl/CcPropertySheet.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>

#include <QAbstractButton>
#include <QTest>
#include <QTreeWidget>

#include <string>
#include <vector>

namespace {

TEST_F(VaultServerTest, UpgradeVaultWizardOffersNothingWhenEveryVaultIsCurrent) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  std::shared_ptr<UpgradeVaultWizardData> data = UpgradeVaultWizard::MakeData(CString(), CString(u"MAIN"));
  std::unique_ptr<CcPropertySheet> sheet = UpgradeVaultWizard::MakeSheet(nullptr, data);
  ASSERT_NE(nullptr, sheet);
  sheet->show();
  EXPECT_EQ(S_FALSE, data->listResult);  // not read before the selection is shown
  QTest::mouseClick(qobject_cast<QAbstractButton*>(sheet->item(CcPropertySheet::kNextId)), Qt::LeftButton);
  ASSERT_EQ(1, sheet->GetActiveIndex());
  EXPECT_EQ(S_OK, data->listResult);
  EXPECT_TRUE(data->vaults.empty());
  auto* list = qobject_cast<QTreeWidget*>(sheet->GetPage(1)->dialog()->item(4132));
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(0, list->topLevelItemCount());
  EXPECT_FALSE(sheet->item(CcPropertySheet::kNextId)->isEnabled());
}

// The vault schema's data version of the data store (0 when it cannot be read); set to version when given.
LONG VaultVersion(const char16_t* name, LONG version = 0) {
  ComPtr<DKSServer> server;
  ComPtr<IDispatch> found;
  ComPtr<DKSDataStore> store;
  if (FAILED(KsToolsConnectToServer(nullptr, &server)) || FAILED(server->GetDataStore(BStr(name).Get(), &found)) ||
      FAILED(found->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store))))
    return 0;
  const BStr component(u"{C4800780-716F-11D1-B47B-000000000000}");
  if (version != 0 && FAILED(store->PutDataVersion(component.Get(), version))) return 0;
  LONG read = 0;
  return SUCCEEDED(store->GetDataVersion(component.Get(), &read)) ? read : 0;
}

TEST_F(VaultServerTest, AnOlderVaultIsOfferedAndACancelledUpgradeLeavesItAsItWas) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  const LONG current = VaultVersion(u"Main");
  ASSERT_LT(178, current);
  ASSERT_EQ(178, VaultVersion(u"Main", 178));
  std::vector<std::string> messages;
  SnapinMessageBox::SetAnswer([&](const CString& text, UINT) {
    messages.push_back(WideToUtf8(text.GetString()));
    return messages.back() == "Are you sure you want to cancel this operation?" ? kIdYes : kIdOk;
  });
  std::shared_ptr<UpgradeVaultWizardData> data = UpgradeVaultWizard::MakeData(CString(), CString(u"MAIN"));
  std::unique_ptr<CcPropertySheet> sheet = UpgradeVaultWizard::MakeSheet(nullptr, data);
  ASSERT_NE(nullptr, sheet);
  sheet->show();
  const auto press = [&](int id) { qobject_cast<QAbstractButton*>(sheet->item(id))->click(); };
  press(CcPropertySheet::kNextId);
  auto* selection = qobject_cast<QTreeWidget*>(sheet->GetPage(1)->dialog()->item(4132));
  ASSERT_EQ(1, selection->topLevelItemCount());
  EXPECT_EQ(QStringLiteral("Main"), selection->topLevelItem(0)->text(0));
  EXPECT_EQ(Qt::Checked, selection->topLevelItem(0)->checkState(0));
  press(CcPropertySheet::kNextId);
  ASSERT_EQ(2, sheet->GetActiveIndex());

  // Cancel pressed while the upgrade runs (delivered when the running upgrade's progress keeps the sheet
  // answering), and confirmed.
  QMetaObject::invokeMethod(sheet.get(), [&] { press(IDCANCEL); }, Qt::QueuedConnection);
  press(CcPropertySheet::kFinishId);
  EXPECT_EQ((std::vector<std::string>{"Are you sure you want to cancel this operation?"}), messages);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(178, VaultVersion(u"Main"));
  ASSERT_EQ(1u, data->vaults.size());
  EXPECT_FALSE(data->vaults[0].finished);
  EXPECT_TRUE(sheet->item(CcPropertySheet::kFinishId)->isEnabled());

  messages.clear();
  press(CcPropertySheet::kFinishId);
  EXPECT_EQ(current, VaultVersion(u"Main")) << (messages.empty() ? std::string() : messages[0]);
  EXPECT_EQ((std::vector<std::string>{"Upgrade succeeded."}), messages);
  EXPECT_FALSE(sheet->isVisible());
  SnapinMessageBox::SetAnswer(nullptr);
}

}  // namespace
