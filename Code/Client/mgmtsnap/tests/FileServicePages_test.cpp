// What the file-system service's pages read and write in the registry of the test's state root.
#include "SnapinFixture.h"
#include "PageTest.h"

#include "DrivePage.h"
#include "EditFilterPage.h"
#include "ImportFilterList.h"
#include "SnapinMessageBox.h"
#include "TemporaryFilesPage.h"
#include "TemporaryLocation.h"
#include "VaultAddressDialogShown.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsFileSystem.h>
#include <KsTools/KsToolsUtilities.h>

#include <Ccl/CcDialog.h>
#include <Ccl/CcPropertyPage.h>
#include <Ccl/DialogApi.h>
#include <Ccl/DialogMessages.h>
#include <Com/BStr.h>

#include <QWidget>

#include <memory>
#include <vector>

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
class FileServicePageTest : public PageTest<SnapinTest> {
 protected:
  CcPropertyPage* Open(PageHandle page) { return Show(std::move(page)); }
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

// The remembered context of each letter, "X=context".
std::vector<std::string> RememberedDrives() {
  std::vector<std::string> drives;
  HKEY key = nullptr;
  if (FAILED(KsOpenDriveConnectionsKey(nullptr, TRUE, &key))) return drives;
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
    BStr context;
    if (SUCCEEDED(KsReadDriveConnection(key, letter, &context)))
      drives.push_back(std::string(1, static_cast<char>(letter)) + "=" + Narrow(CString(context.View())));
  }
  RegCloseKey(key);
  return drives;
}

TEST_F(FileServicePageTest, TheDrivePageMovesTheContextToTheChosenLetterAndForgetsTheOldOne) {
  HKEY key = nullptr;
  ASSERT_EQ(S_OK, KsOpenDriveConnectionsKey(nullptr, FALSE, &key));
  ASSERT_EQ(S_OK, KsWriteDriveConnection(key, u'K', u"M-SRV1,D-Projects,S-Plans"));
  RegCloseKey(key);
  ASSERT_EQ(S_OK, KsConnectVaultDrive(nullptr, u'K', u"M-SRV1,D-Projects,S-Plans", FALSE));
  CcPropertyPage* page = Open(KsCreateDrivePage(nullptr, u'K', nullptr, 0, false));
  ASSERT_NE(nullptr, page);
  const HWND dialog = page->handle();
  EXPECT_EQ(u"K:", Text(DrivePage::kLetter));
  EXPECT_EQ(u"Plans (on SRV1\\Projects) at Main Area", Text(DrivePage::kContext));
  EXPECT_EQ(u"This KSFS context", Text(DrivePage::kMappedTo));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, DrivePage::kStart)));

  // Stop acts at once and changes nothing remembered.
  SendDlgItemMessageW(dialog, DrivePage::kStop, BM_CLICK, 0, 0);
  EXPECT_EQ(u"Not mapped", Text(DrivePage::kMappedTo));
  EXPECT_FALSE(page->IsModified());

  // Twice the same letter: written again, nothing deleted; then a new letter takes the context from K:.
  ASSERT_EQ(S_OK, page_->Apply());
  EXPECT_EQ((std::vector<std::string>{"K=M-SRV1,D-Projects,S-Plans"}), RememberedDrives());
  const LRESULT m = SendDlgItemMessageW(dialog, DrivePage::kLetter, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(u"M:"));
  ASSERT_GE(m, 0);
  SendDlgItemMessageW(dialog, DrivePage::kLetter, CB_SETCURSEL, static_cast<WPARAM>(m), 0);
  ASSERT_EQ(S_OK, page_->Apply());
  EXPECT_EQ((std::vector<std::string>{"M=M-SRV1,D-Projects,S-Plans"}), RememberedDrives());
  // The page keeps the letter it stored: a later apply with another letter forgets M:, not K:.
  const LRESULT n = SendDlgItemMessageW(dialog, DrivePage::kLetter, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(u"N:"));
  ASSERT_GE(n, 0);
  SendDlgItemMessageW(dialog, DrivePage::kLetter, CB_SETCURSEL, static_cast<WPARAM>(n), 0);
  ASSERT_EQ(S_OK, page_->Apply());
  EXPECT_EQ((std::vector<std::string>{"N=M-SRV1,D-Projects,S-Plans"}), RememberedDrives());
}

// Edit starts the vault address dialog from the drive's context; cancelled, the context stays.
TEST_F(FileServicePageTest, TheDrivePagesEditStartsFromTheDrivesContext) {
  HKEY key = nullptr;
  ASSERT_EQ(S_OK, KsOpenDriveConnectionsKey(nullptr, FALSE, &key));
  ASSERT_EQ(S_OK, KsWriteDriveConnection(key, u'K', u"M-SRV1,D-Projects,S-Plans"));
  RegCloseKey(key);
  CcPropertyPage* page = Open(KsCreateDrivePage(nullptr, u'K', nullptr, 0, false));
  ASSERT_NE(nullptr, page);
  const VaultAddressDialogShown shown = VaultAddressDialogShown::WhenOpening(
      [page] { SendDlgItemMessageW(page->handle(), DrivePage::kEditContext, BM_CLICK, 0, 0); });
  ASSERT_TRUE(shown.shown);
  EXPECT_EQ(u"SRV1", shown.computer);
  EXPECT_EQ(u"Projects", shown.dataStore);
  EXPECT_EQ(u"Plans", shown.vault);
  EXPECT_EQ(u"Plans (on SRV1\\Projects) at Main Area", Text(DrivePage::kContext));
  EXPECT_FALSE(page->IsModified());
}

TEST_F(FileServicePageTest, TheDrivePageOfANewDriveRefusesToApplyWithoutAContext) {
  CcPropertyPage* page = Open(KsCreateDrivePage(nullptr, 0, nullptr, 0, false));
  ASSERT_NE(nullptr, page);
  EXPECT_EQ(u"V:", Text(DrivePage::kLetter));
  EXPECT_EQ(u"", Text(DrivePage::kContext));
  EXPECT_NE(S_OK, page_->Apply());
  EXPECT_TRUE(RememberedDrives().empty());
}

std::vector<std::string> StoredFilters() {
  std::vector<ImportFilter> filters;
  ReadImportFilterList(nullptr, &filters);
  std::vector<std::string> stored;
  for (const ImportFilter& filter : filters) stored.push_back(Narrow(filter.first) + "|" + Narrow(filter.second));
  return stored;
}

TEST_F(FileServicePageTest, TheEditFilterPageKeepsTheFilterWhenItsNewMaskIsRefused) {
  ASSERT_EQ(S_OK, KsAddImportFilter(nullptr, u"*.bak", u"Backups"));
  ASSERT_EQ(S_OK, KsAddImportFilter(nullptr, u"*.tmp", u"Temporary"));
  CcPropertyPage* page = Open(KsCreateEditFilterPage(nullptr, u"*.bak", u"Backups", nullptr, 0, false));
  ASSERT_NE(nullptr, page);
  const HWND dialog = page->handle();
  EXPECT_EQ(u"*.bak", Text(EditFilterPage::kMask));

  // An empty mask is refused with the registry message; the sheet stays open and nothing is lost.
  SetDlgItemTextW(dialog, EditFilterPage::kMask, u"");
  EXPECT_NE(S_OK, page_->Apply());
  EXPECT_EQ(1u, shown_.size());
  EXPECT_EQ((std::vector<std::string>{"*.bak|Backups", "*.tmp|Temporary"}), StoredFilters());

  // A new mask replaces the old filter, at the end of the list.
  SetDlgItemTextW(dialog, EditFilterPage::kMask, u"*.old");
  ASSERT_EQ(S_OK, page_->Apply());
  EXPECT_EQ((std::vector<std::string>{"*.tmp|Temporary", "*.old|Backups"}), StoredFilters());

  SetDlgItemTextW(dialog, EditFilterPage::kName, u"NOTES.OLD");
  SendDlgItemMessageW(dialog, EditFilterPage::kExecute, BM_CLICK, 0, 0);
  EXPECT_EQ(u"Mask '*.old' matches name 'NOTES.OLD'.", Text(EditFilterPage::kResult));
}

}  // namespace
