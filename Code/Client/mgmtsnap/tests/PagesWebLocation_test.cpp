// The Web Location page writes its published location, read back through the tools library; opening it writes
// nothing.
#include "SnapinFixture.h"
#include "PageTest.h"

#include "PageCreators.h"
#include "SnapinMessageBox.h"

#include <KsTools/KsToolsWebClient.h>

#include <Ccl/CcDialog.h>
#include <Ccl/CcPropertyPage.h>
#include <Ccl/DialogApi.h>

#include <Com/BStr.h>

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

enum : int { kName = 720, kScope = 1092 };

class WebLocationPageTest : public PageTest<SnapinTest> {
 protected:
  CcPropertyPage* Open(const char16_t* key) {
    return Show(KsCreateWebLocationPage(nullptr, key, nullptr, 0, false));
  }
  std::u16string Stored(int which) {
    BStr vault, name, start, scope;
    EXPECT_EQ(S_OK, KsGetPublishedLocation(nullptr, u"Projects", &vault, &name, &start, &scope));
    return std::u16string((which == kName ? name : scope).View());
  }
};

TEST_F(WebLocationPageTest, ApplyWritesNameAndTrimmedScopeAndAnEmptyNameIsRefused) {
  ASSERT_EQ(S_OK, KsAddPublishedLocation(nullptr, u"Projects", u"", u"Projects", nullptr));
  CcPropertyPage* page = Open(u"Projects");
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->IsModified());
  SetDlgItemTextW(page->handle(), kName, u"Engineering Projects");
  SetDlgItemTextW(page->handle(), kScope, u"  /Engineering  ");
  ASSERT_EQ(S_OK, page_->Apply()) << (shown_.empty() ? "" : shown_[0]);
  EXPECT_EQ(u"Engineering Projects", Stored(kName));
  EXPECT_EQ(u"/Engineering", Stored(kScope));

  SetDlgItemTextW(page->handle(), kName, u"  ");
  EXPECT_EQ(S_FALSE, page_->Apply());
  ASSERT_EQ(1u, shown_.size());
  EXPECT_EQ(u"Engineering Projects", Stored(kName));
}

}  // namespace
