// The Select Computer page retargets the root node it was made for.
#include "SnapinFixture.h"

#include "CKSToolsRootNode.h"
#include "PageCreators.h"

#include <Ccl/CcPropertyPage.h>
#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <QWidget>

#include <memory>
#include <string>

namespace {

enum : int { kThisComputer = 818, kAnotherComputer = 819, kName = 820 };

class SelectComputerPageTest : public SnapinTest {
 protected:
  void TearDown() override {
    page_ = PageHandle();
    host_.reset();
    SnapinTest::TearDown();
  }
  CcPropertyPage* Open(CKSToolsRootNode* root, bool wizard, bool addSnapin) {
    page_ = KsCreateRootPage(root, 0, wizard, addSnapin, false);
    if (!page_) return nullptr;
    host_ = std::make_unique<QWidget>();
    page_->Create(host_.get());
    return static_cast<CcPropertyPage*>(page_.Get());
  }
  void Choose(CcPropertyPage* page, int radio, const char16_t* name) {
    CheckRadioButton(page->handle(), kThisComputer, kAnotherComputer, radio);
    page->dialog()->sendCommand(radio, BN_CLICKED, nullptr);
    SetDlgItemTextW(page->handle(), kName, name);
  }

  std::unique_ptr<QWidget> host_;
  PageHandle page_;
};

TEST_F(SelectComputerPageTest, ApplyRetargetsTheRootToTheNameInUpperCase) {
  struct Case {
    const char16_t* before;
    int radio;
    const char16_t* typed;
    const char16_t* after;
  } cases[] = {
      {u"", kAnotherComputer, u"srv09", u"SRV09"},
      {u"", kAnotherComputer, u"", u""},
      {u"SRV09", kThisComputer, u"SRV09", u""},
      {u"SRV09", kAnotherComputer, u"srv10", u"SRV10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.typed).toStdString());
    CKSToolsRootNode root;
    root.SetComputer(c.before, nullptr, false);
    CcPropertyPage* page = Open(&root, false, false);
    ASSERT_TRUE(page);
    EXPECT_EQ(*c.before ? BST_CHECKED : BST_UNCHECKED, IsDlgButtonChecked(page->handle(), kAnotherComputer));
    Choose(page, c.radio, c.typed);
    EXPECT_EQ(S_OK, page_->Apply());
    EXPECT_EQ(std::u16string(c.after), root.computer().GetString());
    page_ = PageHandle();
  }
}

TEST_F(SelectComputerPageTest, InTheAddSnapinWizardOnlyFinishIsOfferedAndFinishRetargets) {
  CKSToolsRootNode root;
  CcPropertyPage* page = Open(&root, true, true);
  ASSERT_TRUE(page);
  DWORD buttons = 0;
  page->SetWizardButtonsSink([&](CcPropertyPage*, DWORD asked) { buttons = asked; });
  EXPECT_EQ(S_OK, page->SetActive());
  EXPECT_EQ(CcPropertyPage::kWizardFinish, buttons);
  Choose(page, kAnotherComputer, u"wizard01");
  EXPECT_EQ(S_OK, page->WizardFinish());
  EXPECT_EQ(u"WIZARD01", std::u16string(root.computer().GetString()));
}

}  // namespace
