// The web access page writes the computer's web client settings, read back through the tools library.
#include "SnapinFixture.h"
#include "PageTest.h"

#include "PageCreators.h"
#include "WebAccessPage.h"

#include <KsTools/KsToolsWebClient.h>

#include <Ccl/CcPropertyPage.h>
#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <Com/BStr.h>

#include <QWidget>

#include <memory>
#include <string>

namespace {

TEST(WebAccessPageTest, TheVirtualDirectoryIsTheAddressWithOneSlashAndTheMapping) {
  struct Case {
    std::u16string address, mapping, directory;
  } cases[] = {
      {u"http://web01", u"webvane", u"http://web01/webvane"},
      {u"http://web01/", u"webvane", u"http://web01/webvane"},
      {u"", u"webvane", u"/webvane"},
      {std::u16string(300, u'a'), u"x", std::u16string(255, u'a')},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.directory == WebAccessPage::VirtualDirectory(c.address, c.mapping));
}

class WebAccessPageFixture : public PageTest<SnapinTest> {
 protected:
  CcPropertyPage* Open() {
    return Show(KsCreateWebAccessPage(nullptr));
  }
};

TEST_F(WebAccessPageFixture, AComputerWithoutAnAddressGetsTheLocalOneAndApplyWritesTheSettings) {
  CcPropertyPage* page = Open();
  ASSERT_TRUE(page);
  EXPECT_EQ(u"http://localhost/", Text(1048));
  EXPECT_TRUE(page->IsModified());
  SetDlgItemTextW(page->handle(), 1049, u"http://viewer01/view");
  ASSERT_EQ(S_OK, page_->Apply());
  BStr address, viewing;
  ASSERT_EQ(S_OK, KsGetWebClientSettings(nullptr, &address, nullptr, &viewing, nullptr));
  EXPECT_EQ(u"http://localhost/", address.View());
  EXPECT_EQ(u"http://viewer01/view", viewing.View());

  page = Open();
  EXPECT_FALSE(page->IsModified());
  EXPECT_EQ(u"http://viewer01/view", Text(1049));
}

}  // namespace
