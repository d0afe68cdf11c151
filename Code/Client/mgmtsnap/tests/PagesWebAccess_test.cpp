// The web access page writes the computer's web client settings, read back through the tools library.
#include "SnapinFixture.h"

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

class WebAccessPageFixture : public SnapinTest {
 protected:
  void TearDown() override {
    page_ = PageHandle();
    host_.reset();
    SnapinTest::TearDown();
  }
  CcPropertyPage* Open() {
    page_ = KsCreateWebAccessPage(nullptr);
    host_ = std::make_unique<QWidget>();
    page_->Create(host_.get());
    return static_cast<CcPropertyPage*>(page_.Get());
  }
  std::u16string Text(int id) {
    char16_t text[512] = {};
    GetDlgItemTextW(static_cast<CcPropertyPage*>(page_.Get())->handle(), id, text, 512);
    return text;
  }
  std::unique_ptr<QWidget> host_;
  PageHandle page_;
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
