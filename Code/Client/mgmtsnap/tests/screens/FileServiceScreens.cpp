// The vault file-system service's node and its lists of import filters, vault drives and vault shares, and the
// New Filter and Test Filters dialogs, filled as an administrator would have them.
#include "ScreenContext.h"
#include "ScreenRegistry.h"

#include "DefaultShare.h"
#include "DrivePage.h"
#include "EditFilterPage.h"
#include "FilterFields.h"
#include "NewFilterDialog.h"
#include "TemporaryFilesPage.h"
#include "TemporaryLocation.h"
#include "TestFiltersDialog.h"

#include <Ccl/CcPropertyPage.h>
#include <Ccl/DialogApi.h>
#include <Ccl/DialogMessages.h>

#include <Ccl/ProductKey.h>
#include <Directory/Drives.h>
#include <KsTools/KsToolsFileSystem.h>
#include <KsTools/KsToolsShares.h>

#include <Base/Utf.h>
#include <Registry/Registry.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>

namespace {

void ShowAllLists() {
  HKEY key = nullptr;
  const CString path = CcRegProductKeyPath(true, u"mgmtsnap");
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.GetString(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
    return;
  const DWORD lists = 0xC0;
  RegSetValueExW(key, u"KsfsSubNodesMask", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&lists), sizeof lists);
  RegCloseKey(key);
}

void AddShare(HKEY key, const char16_t* name, const char16_t* path, const char16_t* comment) {
  KS_SHARE_INFO record{};
  record.maxUses = -1;
  void* rights = KsCreateDefaultShareSecurity();
  KsCopyShareInfo(&record, name, 0, comment, 0, -1, path, nullptr, rights);
  std::free(rights);
  KsWriteShareRecord(key, name, &record);
  KsClearShareInfo(&record);
}

// Filters, two remembered drives (one mapped to its vault) and three shares (one shared, one the default).
void FillFileService(const std::string& rootPath) {
  KsAddImportFilter(nullptr, u"*.tmp", u"Temporary files of editors");
  KsAddImportFilter(nullptr, u"~$*", u"Office lock files");
  KsAddImportFilter(nullptr, u"Thumbs.db", u"Explorer thumbnail cache");
  KsAddImportFilter(nullptr, u"*.@(bak|old)", u"Backup copies");
  HKEY key = nullptr;
  if (SUCCEEDED(KsOpenDriveConnectionsKey(nullptr, FALSE, &key))) {
    KsWriteDriveConnection(key, u'K', u"M-VAULTSRV01,D-Main");
    KsWriteDriveConnection(key, u'P', u"M-VAULTSRV01,D-Main,S-Projects,P-Archive");
    RegCloseKey(key);
  }
  KsConnectVaultDrive(nullptr, u'K', u"M-VAULTSRV01,D-Main", FALSE);
  const std::string d = rootPath + "/screens-d";
  for (const char* folder : {"/Main", "/Projects", "/Archive"}) std::filesystem::create_directories(d + folder);
  DefineDosDeviceW(0, u"S:", Utf8ToWide(d).c_str());
  if (SUCCEEDED(KsOpenSharesKey(nullptr, FALSE, &key))) {
    AddShare(key, u"VaultMain", u"S:\\Main", u"The main vault");
    AddShare(key, u"Projects", u"S:\\Projects", u"Project documents");
    AddShare(key, u"Archive", u"S:\\Archive", nullptr);
    RegCloseKey(key);
  }
  KS_SHARE_INFO live{};
  KsCopyShareInfo(&live, u"VaultMain", 0, u"The main vault", 0, -1, u"S:\\Main", nullptr, nullptr);
  KsNetShareAdd(nullptr, &live);
  KsClearShareInfo(&live);
  KsCopyShareInfo(&live, u"Projects", 0, nullptr, 0, -1, u"S:\\Archive", nullptr, nullptr);
  KsNetShareAdd(nullptr, &live);
  KsClearShareInfo(&live);
  KsSetKsfsSharePath(nullptr, KsMakeSharePath(nullptr, u"VaultMain"));
}

// A page in a window of its own, the size of a sheet's page.
bool SavePage(ScreenContext& screens, PageHandle page, const QString& name, void (*fill)(HWND page) = nullptr) {
  if (!page) return false;
  QWidget host;
  page->Create(&host);
  auto* shown = static_cast<CcPropertyPage*>(page.Get());
  if (fill) fill(shown->handle());
  host.resize(host.sizeHint().expandedTo(QSize(400, 220)));
  host.show();
  const bool saved = screens.SaveShown(&host, name);
  host.hide();
  return saved;
}

}  // namespace

MGMTSNAP_SCREENS(FileService) {
  ShowAllLists();
  FillFileService(screens.rootPath());
  std::unique_ptr<ConsoleWindow> console = screens.NewConsole();
  if (!console) return false;
  const QString service = QStringLiteral("KSFS Server");
  bool ok = ScreenContext::SelectBelowRoot(*console, {service}) &&
            screens.SaveShown(console.get(), QStringLiteral("file-service"));
  ok = ScreenContext::SelectBelowRoot(*console, {service, QStringLiteral("Filters")}) &&
       screens.SaveShown(console.get(), QStringLiteral("file-service-filters")) && ok;
  ok = ScreenContext::SelectBelowRoot(*console, {service, QStringLiteral("Drives")}) &&
       screens.SaveShown(console.get(), QStringLiteral("file-service-drives")) && ok;
  ok = ScreenContext::SelectBelowRoot(*console, {service, QStringLiteral("Shares")}) &&
       screens.SaveShown(console.get(), QStringLiteral("file-service-shares")) && ok;

  NewFilterDialog create(nullptr, CString(), nullptr, nullptr);
  create.fields()->maskEdit()->setText(QStringLiteral("*.~*"));
  create.fields()->descriptionEdit()->setText(QStringLiteral("Temporary copies"));
  create.fields()->nameEdit()->setText(QStringLiteral("Plan.~dwg"));
  create.fields()->executeButton()->click();
  create.show();
  ok = screens.SaveShown(&create, QStringLiteral("new-filter")) && ok;
  create.hide();

  TestFiltersDialog test(nullptr, nullptr, nullptr);
  test.nameEdit()->setText(QStringLiteral("Report.tmp"));
  test.show();
  ok = screens.SaveShown(&test, QStringLiteral("test-filters")) && ok;
  test.hide();

  TemporaryLocation::Write(nullptr, CString(u"E:\\KSFS\\Temp"));
  ok = SavePage(screens, KsCreateFileSystemParametersPage(nullptr), QStringLiteral("page-temporary-files")) && ok;
  ok = SavePage(screens, KsCreateDrivePage(nullptr, u'K', nullptr, 0, false), QStringLiteral("page-drive")) && ok;
  ok = SavePage(screens, KsCreateEditFilterPage(nullptr, u"~$*", u"Office lock files", nullptr, 0, false),
                QStringLiteral("page-edit-filter"), [](HWND page) {
                  SetDlgItemTextW(page, EditFilterPage::kName, u"~$Budget.xlsx");
                  SendDlgItemMessageW(page, EditFilterPage::kExecute, BM_CLICK, 0, 0);
                }) &&
       ok;
  return ok;
}
