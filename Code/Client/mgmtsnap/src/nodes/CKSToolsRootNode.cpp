#include "CKSToolsRootNode.h"

#include "AboutWindow.h"
#include "CMgmtsnapApp.h"
#include "ClipboardFormats.h"
#include "ConsoleMainWindow.h"
#include "MgmtsnapResIds.h"
#include "NodeImages.h"
#include "NodeChildren.h"
#include "PageCreators.h"
#include "SnapinStrings.h"

#include <Mgmtsnap/MgmtsnapIds.h>

#include <Ccl/CcPropertyPage.h>
#include <Ccl/CcPropertySheet.h>
#include <Ccl/ComputerName.h>
#include <Ccl/ProductKey.h>
#include <Ksl/ProductText.h>
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsUtilities.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>

#include <QGuiApplication>
#include <QWidget>

namespace {

constexpr UINT kIdsSelectComputerCaption = 506;

const NodeClass kRootClass{kRootNodeType,
                           0,
                           kIdsSnapinDescription,
                           kImageComputer,
                           {{MenuPlace::Top, kCmdConnectToComputer, u"&Connect to Another Computer..."},
                            {MenuPlace::Top, kCmdAbout, u"&About..."},
                            {MenuPlace::Task, kCmdConnectToComputer, u"&Connect to Another Computer..."}},
                           727,
                           {kCmdConnectToComputer},
                           kVerbProperties | kVerbRefresh,
                           1034,
                           {{kIdsColumnName, 150}, {kIdsColumnDescription, 200}, {kIdsColumnServiceStatus, 100}}};

DWORD ReadSnapinSetting(const char16_t* name, DWORD fallback) {
  DWORD value = fallback;
  CcRegReadDword(nullptr, u"mgmtsnap", nullptr, name, &value);
  return value;
}

void AppendName(const CString& text, std::vector<BYTE>* bytes) {
  const auto* begin = reinterpret_cast<const BYTE*>(text.GetString());
  bytes->insert(bytes->end(), begin, begin + (text.GetLength() + 1) * sizeof(char16_t));
}

}  // namespace

void KsComputerNodeTexts(const char16_t* computer, CString* displayName, CString* description) {
  const CString pattern = KSL::ExpandProductName(LoadSnapinString(kIdsRootName));
  const bool local = !computer || !*computer;
  displayName->Format(pattern, local ? LoadSnapinString(kIdsLocal).GetString() : computer);
  if (local) {
    *description = LoadSnapinString(kIdsLocalComputer);
    return;
  }
  BStr comment;
  comment.Attach(KsGetServerComment(computer));
  *description = CString(comment.View());
}

CKSToolsRootNode::CKSToolsRootNode() : CKSToolsContainerNode(kRootClass) { SetComputer(nullptr, nullptr, false); }

void CKSToolsRootNode::SetComputer(const char16_t* computer, IConsole* console, bool extension) {
  extension_ = extension;
  CString name(computer);
  if (name.IsEmpty()) {
    computer_.Empty();
  } else if (name.Compare(computer_) != 0) {
    name.TrimLeft(u'\\');
    computer_ = name;
  }
  if (extension_) {
    setNames(CMgmtsnapApp::Get().productText() + u" x64", LoadSnapinString(kIdsSnapinDescription));
  } else {
    CString displayName, description;
    KsComputerNodeTexts(computerArgument(), &displayName, &description);
    setNames(displayName, description);
  }
  if (console) CreateChildren(console);
}

HRESULT CKSToolsRootNode::CreateChildren(IConsole* console) {
  DeleteChildren(console);
  vaultServer_ = webAccess_ = fileSystemService_ = userManagement_ = drivesList_ = sharesList_ = -1;
  const DWORD nodes = ReadSnapinSetting(u"NodesMask", kDefaultNodesMask);
  const DWORD subNodes = ReadSnapinSetting(u"KsfsSubNodesMask", kDefaultFileSystemSubNodesMask);
  if (subNodes & 0x80) drivesList_ = 1;
  if (subNodes & 0x40) sharesList_ = 2;
  auto add = [this](int* position, std::unique_ptr<CKSToolsData> child) {
    if (!child) return;
    *position = static_cast<int>(children().size());
    AppendChild(std::move(child));
  };
  if (nodes & kVaultServerBit) add(&vaultServer_, NewVaultServerNode(this, console));
  if (nodes & kWebAccessBit) add(&webAccess_, NewWebAccessNode(this, console));
  if (nodes & kFileSystemServiceBit) add(&fileSystemService_, NewFileSystemServiceNode(this, console));
  if (nodes & kUserManagementBit) add(&userManagement_, NewUserManagementNode(this, console));
  if (!scopeItem().ID || !console) return S_FALSE;
  RefreshOwnItems(console);
  // The new children go into the tree now: selecting the root shows nothing new while it is selected already.
  SyncScopeItems(console);
  console->SelectScopeItem(scopeItem().ID);
  return S_FALSE;
}

void CKSToolsRootNode::RefreshOwnItems(IConsole* console) { RefreshItemTexts(console); }

HRESULT CKSToolsRootNode::Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                                 DATA_OBJECT_TYPES type) {
  if (event == MMCN_SHOW || event == MMCN_EXPAND) scopeItem().ID = static_cast<HSCOPEITEM>(param);
  if (event == MMCN_EXPAND) {
    CKSToolsContainerNode::Notify(event, arg, param, context, type);
    return arg ? SyncScopeItems(context.console) : S_OK;
  }
  if (event == MMCN_LISTPAD && arg && context.console) {
    ComPtr<IImageList> images;
    if (SUCCEEDED(context.console->QueryResultImageList(&images))) KsAddNodeImages(images.Get());
    InsertColumns(context.console);
    SyncScopeItems(context.console);
    return SyncResultItems(context.console);
  }
  return CKSToolsContainerNode::Notify(event, arg, param, context, type);
}

HRESULT CKSToolsRootNode::OnShow(const NodeContext& context) {
  if (!context.console) return S_OK;
  InsertColumns(context.console);
  return SyncScopeItems(context.console);
}

HRESULT CKSToolsRootNode::OnRefresh(const NodeContext& context) {
  setErrorText(CString());
  CreateChildren(context.console);
  return S_OK;
}

HRESULT CKSToolsRootNode::OnPropertyChange(const NodeContext& context) {
  SetComputer(computerArgument(), context.console, false);
  return S_OK;
}

CString CKSToolsRootNode::ColumnText(int column) const {
  if (column == 0) return displayName();
  if (column == (extension_ ? 2 : 1)) return description();
  return CString();
}

HRESULT CKSToolsRootNode::QueryPagesFor(DATA_OBJECT_TYPES type) {
  return type == CCT_SCOPE || type == CCT_RESULT || type == CCT_SNAPIN_MANAGER ? S_OK : S_FALSE;
}

HRESULT CKSToolsRootNode::CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext&,
                                              DATA_OBJECT_TYPES type) {
  const bool addSnapin = type == CCT_SNAPIN_MANAGER;
  KsAddPage(callback, KsCreateRootPage(this, handle, addSnapin, addSnapin, true));
  return S_OK;
}

HRESULT CKSToolsRootNode::FillData(USHORT format, std::vector<BYTE>* bytes) {
  if (!bytes) return E_POINTER;
  if (format == ClipboardFormats::kMachineName) {
    const CString name = computer_.IsEmpty() ? CcGetComputerName(CC_COMPUTER_DNS) : computer_;
    bytes->clear();
    AppendName(name.IsEmpty() ? name : CString(u"\\\\") + name, bytes);
    return S_OK;
  }
  if (format == ClipboardFormats::kMessageRecipients) {
    bytes->clear();
    AppendName(computer_.IsEmpty() ? CcGetComputerName(0) : computer_, bytes);
    bytes->push_back(0);
    bytes->push_back(0);
    return S_OK;
  }
  return CKSToolsContainerNode::FillData(format, bytes);
}

HRESULT CKSToolsRootNode::OnCommand(LONG command, const NodeContext& context) {
  if (command == kCmdConnectToComputer) {
    ConnectToAnotherComputer(context);
    return S_OK;
  }
  if (command == kCmdAbout) {
    ShowAbout(context);
    return S_OK;
  }
  return S_FALSE;
}

// The root's Select Computer page as a one-page wizard over the console's window. The page names the computer
// on Finish; the root is retargeted, its children built again in the console, only when that is another computer
// than the one managed before.
void CKSToolsRootNode::ConnectToAnotherComputer(const NodeContext& context) {
  PageHandle made = KsCreateRootPage(this, 0, true, false, false);
  if (!made) return;
  const CString before = computer_;
  std::vector<ComPtr<CcPropertyPage>> pages;
  pages.emplace_back(static_cast<CcPropertyPage*>(made.Get()));
  CcPropertySheet sheet(QString::fromUtf16(LoadSnapinString(kIdsSelectComputerCaption).GetString()), std::move(pages),
                        ConsoleMainWindow(context.console), 0, CcPropertySheet::kWizard);
  sheet.DoModal();
  if (KsIsSameComputer(computerArgument(), before.IsEmpty() ? nullptr : before.GetString())) return;
  SetComputer(computerArgument(), context.console, false);
}

void CKSToolsRootNode::ShowAbout(const NodeContext& context) {
  KsShowAbout(ConsoleMainWindow(context.console), computerArgument());
}
