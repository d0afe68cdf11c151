// The file-system service's wizards and the share page as an administrator meets them: every page of the New
// Drive wizard mapping a vault area to P: and sharing it, the New Share wizard's page, the Share page of a share
// published on the network, and the root's Connect to Another Computer sheet.
#include "ScreenContext.h"
#include "ScreenRegistry.h"

#include "CKSToolsRootNode.h"
#include "NewDriveWizard.h"
#include "PageCreators.h"
#include "NewShareWizard.h"
#include "SharePageContext.h"

#include <Directory/Drives.h>
#include <KsTools/KsToolsShares.h>

#include <Ccl/CcPropertyPage.h>
#include <Ccl/CcPropertySheet.h>

#include <Base/CString.h>
#include <Base/Utf.h>
#include <Ccl/DialogApi.h>

#include <QWidget>

#include <filesystem>

namespace {

// The Share page of a share of the folder "Models" of drive M:, published on the network.
bool SaveSharePage(ScreenContext& screens) {
  const std::string m = screens.rootPath() + "/screens-m";
  std::filesystem::create_directories(m + "/Models");
  DefineDosDeviceW(0, u"M:", Utf8ToWide(m).c_str());
  KS_SHARE_INFO record{};
  KsCopyShareInfo(&record, u"Models", 0, u"3D models of the plant", 0, 40, u"M:\\Models", nullptr, nullptr);
  KsNetShareAdd(nullptr, &record);
  PageHandle page = SharePageContext::CreatePage(nullptr, record, nullptr, 0, false);
  KsClearShareInfo(&record);
  if (!page) return false;
  QWidget host;
  page->Create(&host);
  host.resize(host.sizeHint().expandedTo(QSize(400, 300)));
  host.show();
  const bool saved = screens.SaveShown(&host, QStringLiteral("page-share"));
  host.hide();
  return saved;
}

// The root's Select Computer page as the one-page wizard of Connect to Another Computer, another computer typed.
bool SaveConnectSheet(ScreenContext& screens) {
  CKSToolsRootNode root;
  PageHandle made = KsCreateRootPage(&root, 0, true, false, false);
  if (!made) return false;
  std::vector<ComPtr<CcPropertyPage>> pages;
  pages.emplace_back(static_cast<CcPropertyPage*>(made.Get()));
  CcPropertySheet sheet(QStringLiteral("Select computer"), std::move(pages), nullptr, 0, CcPropertySheet::kWizard);
  sheet.show();
  const HWND page = sheet.GetPage(0)->handle();
  SendDlgItemMessageW(page, 819, BM_CLICK, 0, 0);
  SetDlgItemTextW(page, 820, u"VAULTSRV02");
  const bool saved = screens.SaveShown(&sheet, QStringLiteral("connect-to-another-computer"));
  sheet.hide();
  return saved;
}

}  // namespace

MGMTSNAP_SCREENS(FileServiceWizards) {
  std::shared_ptr<NewDriveWizardData> drive =
      NewDriveWizard::MakeData(CString(), CString(u"M-VAULTSRV01,D-Main,S-Projects,P-Archive"));
  drive->letter = u'P';
  drive->share = true;
  drive->shareName = u"ProjectArchive";
  drive->comment = u"Archived project documents";
  drive->userLimit = 25;
  std::unique_ptr<CcPropertySheet> sheet = NewDriveWizard::MakeSheet(nullptr, drive);
  bool ok = sheet && screens.SaveSheetPages(*sheet, QStringLiteral("new-drive"));

  bool stored = false;
  std::unique_ptr<CcPropertySheet> share = NewShareWizard::MakeSheet(nullptr, CString(), &stored);
  if (share) {
    share->show();
    const HWND page = share->GetPage(0)->handle();
    SetDlgItemTextW(page, KS_SHARE_PAGE_PATH, u"P:\\");
    SetDlgItemTextW(page, KS_SHARE_PAGE_NAME, u"ProjectArchive");
    SetDlgItemTextW(page, KS_SHARE_PAGE_COMMENT, u"Archived project documents");
  }
  ok = share && screens.SaveShown(share.get(), QStringLiteral("new-share")) && ok;
  if (share) share->hide();
  ok = SaveSharePage(screens) && ok;
  return SaveConnectSheet(screens) && ok;
}
