// The Upgrade Vault wizard against a running vault server whose vaults are all at its version: the selection
// offers nothing to upgrade and goes no further, and the wizard reports that the list was read.
#include "VaultServerFixture.h"

#include "UpgradeVaultWizard.h"

#include <Ccl/CcDialog.h>
#include <Ccl/CcPropertyPage.h>
#include <Ccl/CcPropertySheet.h>

#include <QAbstractButton>
#include <QTest>
#include <QTreeWidget>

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

}  // namespace
