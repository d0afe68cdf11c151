// The Vault page of a vault against a running vault server: what apply writes is read back through the tools
// library.
#include "VaultServerFixture.h"
#include "PageTest.h"

#include "PageCreators.h"
#include "SnapinMessageBox.h"
#include "VaultPage.h"

#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsSettings.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <Com/BStr.h>

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

enum : int { kName = 929, kDisplayName = 931, kLocalWorkspace = 1012, kReadiness = 1059 };

class VaultPageTest : public PageTest<VaultServerTest> {
 protected:
  VaultPage* Open() {
    return static_cast<VaultPage*>(Show(KsCreateVaultPage(nullptr, u"Main", u"Main", nullptr, 0, false)));
  }
  std::u16string DisplayName() {
    BStr name, display;
    EXPECT_EQ(S_OK, KsToolsGetFirstSection(nullptr, u"Main", &name, &display));
    return std::u16string(display.View());
  }
};

// The server's own account (the test's) may change the vault: apply writes the display name and the local
// workspace switch, reports nothing, and the page shows what the server then holds.
TEST_F(VaultPageTest, ApplyWritesTheDisplayNameAndTheLocalWorkspaceToTheVault) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  VaultPage* page = Open();
  ASSERT_TRUE(page);
  EXPECT_EQ(u"Main", Text(kName));
  EXPECT_EQ(u"This vault is not yet configured properly for Offline mode.", Text(kReadiness));
  EXPECT_EQ(DisplayName(), Text(kDisplayName));
  const bool lws = IsDlgButtonChecked(page->handle(), kLocalWorkspace) == BST_CHECKED;
  SetDlgItemTextW(page->handle(), kDisplayName, u"Main Vault");
  CheckDlgButton(page->handle(), kLocalWorkspace, lws ? BST_UNCHECKED : BST_CHECKED);
  page->dialog()->sendCommand(kLocalWorkspace, BN_CLICKED, nullptr);
  EXPECT_EQ(S_OK, page_->Apply());
  EXPECT_TRUE(shown_.empty()) << (shown_.empty() ? "" : shown_[0]);
  EXPECT_EQ(u"Main Vault", DisplayName());
  EXPECT_EQ(u"Main Vault", Text(kDisplayName));
  LONG stored = 7;
  ASSERT_EQ(S_OK, KsToolsGetUseLWS(nullptr, u"Main", u"Main", &stored, nullptr));
  EXPECT_EQ(lws ? 0 : 1, stored);
  EXPECT_EQ(!lws, IsDlgButtonChecked(page->handle(), kLocalWorkspace) == BST_CHECKED);
}

TEST(VaultPageReadinessTest, TheLocalHostsAddressInAnyCaseIsNotAWebServerAddress) {
  EXPECT_TRUE(VaultPage::IsLocalAddress(u"HTTP://LOCALHOST/webvane"));
  EXPECT_TRUE(VaultPage::IsLocalAddress(u"http://localhost/"));
  EXPECT_FALSE(VaultPage::IsLocalAddress(u"http://web01/"));
  EXPECT_FALSE(VaultPage::IsLocalAddress(u"http://localhost"));
}

}  // namespace
