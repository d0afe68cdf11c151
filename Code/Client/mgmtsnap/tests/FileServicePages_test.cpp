// What the file-system service's pages read and write in the registry of the test's state root.
#include "SnapinFixture.h"

#include "TemporaryFilesPage.h"
#include "TemporaryLocation.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsUtilities.h>

#include <Ccl/CcDialog.h>
#include <Ccl/CcPropertyPage.h>
#include <Ccl/DialogApi.h>
#include <Ccl/DialogMessages.h>
#include <Com/BStr.h>

#include <QWidget>

#include <memory>

#include <Registry/Registry.h>

#include <string>

namespace {

std::string Narrow(const CString& text) { return QString::fromUtf16(text.GetString()).toStdString(); }

using FileServicePagesTest = SnapinTest;

TEST_F(FileServicePagesTest, TheTemporaryLocationIsWrittenAsTypedAndReadBackWithinItsLimit) {
  // Nothing stored yet: the system's temporary folder.
  EXPECT_EQ("", Narrow(TemporaryLocation::Read(nullptr)));
  const std::u16string tooLong(TemporaryLocation::kMaxChars + 1, u'x');
  const std::u16string longest(TemporaryLocation::kMaxChars, u'y');
  const struct Case {
    std::u16string written;
    std::u16string read;
  } cases[] = {
      {u"D:\\No Such\\Folder", u"D:\\No Such\\Folder"},
      // Choosing the system's folder keeps the value, empty.
      {u"", u""},
      {longest, longest},
      {tooLong, u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S_OK, TemporaryLocation::Write(nullptr, CString(c.written)));
    EXPECT_EQ(Narrow(CString(c.read)), Narrow(TemporaryLocation::Read(nullptr)));
  }
  HKEY key = nullptr;
  ASSERT_EQ(S_OK, KsToolsOpenProductKey(nullptr, TRUE, u"\\File System\\Parameters", &key));
  DWORD type = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"TemporaryLocation", nullptr, &type, nullptr, nullptr));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  RegCloseKey(key);
}

// The page in a window of its own, as the console's sheet shows it.
class FileServicePageTest : public SnapinTest {
 protected:
  void TearDown() override {
    page_ = PageHandle();
    host_.reset();
    SnapinTest::TearDown();
  }
  CcPropertyPage* Open(PageHandle page) {
    page_ = std::move(page);
    if (!page_) return nullptr;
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

TEST_F(FileServicePageTest, TheTemporaryFilesPageWritesTheFolderOnlyWhenAnotherOneIsChosen) {
  CcPropertyPage* page = Open(KsCreateFileSystemParametersPage(nullptr));
  ASSERT_NE(nullptr, page);
  const HWND dialog = page->handle();
  BStr display;
  display.Attach(KsGetComputerDisplayName(nullptr));
  EXPECT_EQ(u"Path for KSFS temporary files on " + std::u16string(display.View()) + u":",
            Text(TemporaryFilesPage::kHeading));
  EXPECT_TRUE(IsDlgButtonChecked(dialog, TemporaryFilesPage::kSystemFolder));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, TemporaryFilesPage::kFolder)));
  EXPECT_FALSE(page->IsModified());

  // Another folder, written as typed, without a check that it exists.
  SendDlgItemMessageW(dialog, TemporaryFilesPage::kOtherFolder, BM_CLICK, 0, 0);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, TemporaryFilesPage::kFolder)));
  SetDlgItemTextW(dialog, TemporaryFilesPage::kFolder, u"E:\\KSFS Temp");
  EXPECT_TRUE(page->IsModified());
  ASSERT_EQ(S_OK, page_->Apply());
  EXPECT_EQ("E:\\KSFS Temp", Narrow(TemporaryLocation::Read(nullptr)));

  // Back to the system's folder: an empty value, though the edit still holds the path.
  SendDlgItemMessageW(dialog, TemporaryFilesPage::kSystemFolder, BM_CLICK, 0, 0);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, TemporaryFilesPage::kBrowse)));
  ASSERT_EQ(S_OK, page_->Apply());
  EXPECT_EQ("", Narrow(TemporaryLocation::Read(nullptr)));
  EXPECT_EQ(u"E:\\KSFS Temp", Text(TemporaryFilesPage::kFolder));
}

}  // namespace
