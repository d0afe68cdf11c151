// The Vault page of a vault against a running vault server: what apply writes is read back through the tools
// library.
#include "VaultServerFixture.h"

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

class VaultPageTest : public VaultServerTest {
 protected:
  void SetUp() override {
    VaultServerTest::SetUp();
    SnapinMessageBox::SetAnswer([this](const CString& text, UINT) {
      shown_.push_back(QString::fromUtf16(text.GetString()).toStdString());
      return kIdOk;
    });
  }
  void TearDown() override {
    page_ = PageHandle();
    host_.reset();
    SnapinMessageBox::SetAnswer(nullptr);
    VaultServerTest::TearDown();
  }
  VaultPage* Open() {
    page_ = KsCreateVaultPage(nullptr, u"Main", u"Main", nullptr, 0, false);
    if (!page_) return nullptr;
    host_ = std::make_unique<QWidget>();
    page_->Create(host_.get());
    return static_cast<VaultPage*>(page_.Get());
  }
  std::u16string Text(int id) {
    char16_t text[512] = {};
    GetDlgItemTextW(static_cast<VaultPage*>(page_.Get())->handle(), id, text, 512);
    return text;
  }
  std::u16string DisplayName() {
    BStr name, display;
    EXPECT_EQ(S_OK, KsToolsGetFirstSection(nullptr, u"Main", &name, &display));
    return std::u16string(display.View());
  }

  std::vector<std::string> shown_;
  std::unique_ptr<QWidget> host_;
  PageHandle page_;
};

// The vault refuses a write (the file-system switch cannot be set on this server): the first refusal is reported,
// the sheet stays open and the page shows again what the server holds, whether or not the display name was taken.
TEST_F(VaultPageTest, AWriteTheVaultRefusesIsReportedAndThePageShowsWhatTheServerHolds) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  VaultPage* page = Open();
  ASSERT_TRUE(page);
  EXPECT_EQ(u"Main", Text(kName));
  EXPECT_EQ(u"This vault is not yet configured properly for Offline mode.", Text(kReadiness));
  const std::u16string before = DisplayName();
  EXPECT_EQ(before, Text(kDisplayName));
  const bool lws = IsDlgButtonChecked(page->handle(), kLocalWorkspace) == BST_CHECKED;
  SetDlgItemTextW(page->handle(), kDisplayName, u"Main Vault");
  CheckDlgButton(page->handle(), kLocalWorkspace, lws ? BST_UNCHECKED : BST_CHECKED);
  page->dialog()->sendCommand(kLocalWorkspace, BN_CLICKED, nullptr);
  EXPECT_EQ(S_FALSE, page_->Apply());
  ASSERT_EQ(1u, shown_.size());
  EXPECT_EQ(0u, shown_[0].find("Unable to change vault properties.")) << shown_[0];
  EXPECT_EQ(DisplayName(), Text(kDisplayName));
  EXPECT_EQ(lws, IsDlgButtonChecked(page->handle(), kLocalWorkspace) == BST_CHECKED);
}

TEST(VaultPageReadinessTest, TheLocalHostsAddressInAnyCaseIsNotAWebServerAddress) {
  EXPECT_TRUE(VaultPage::IsLocalAddress(u"HTTP://LOCALHOST/webvane"));
  EXPECT_TRUE(VaultPage::IsLocalAddress(u"http://localhost/"));
  EXPECT_FALSE(VaultPage::IsLocalAddress(u"http://web01/"));
  EXPECT_FALSE(VaultPage::IsLocalAddress(u"http://localhost"));
}

}  // namespace
