#include "CKSFSShare.h"

#include "CKSFSSharesList.h"
#include "CKSTKSFSNode.h"
#include "CKSToolsRootNode.h"
#include "ConsoleMainWindow.h"
#include "DefaultShare.h"
#include "FileServiceIds.h"
#include "FileServiceMenus.h"
#include "MgmtsnapResIds.h"
#include "NodeConsoleItems.h"
#include "NodeImages.h"
#include "PageCreators.h"
#include "SharePageContext.h"
#include "ShareRecords.h"
#include "ShareStarter.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "ToolMessages.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsFileSystem.h>
#include <KsTools/KsToolsMessages.h>

#include <Com/BStr.h>

namespace {

constexpr GUID kShareNodeType = {0x517F0400, 0x678B, 0x11D3, {0xAE, 0xD0, 0x00, 0xE0, 0x29, 0x44, 0xA4, 0xB0}};
const NodeClass kShareClass{kShareNodeType,
                            0,
                            0,
                            kImageShare,
                            kShareMenu,
                            1071,
                            kShareButtons,
                            kVerbProperties | kVerbDelete | kVerbRefresh,
                            1033,
                            kItemColumns};

HRESULT CopyRecord(KS_SHARE_INFO* to, const KS_SHARE_INFO& from) {
  return KsCopyShareInfo(to, from.netname, from.type, from.remark, from.permissions, from.maxUses, from.path,
                         from.password, from.securityDescriptor);
}

}  // namespace

CKSFSShare::CKSFSShare(CKSFSSharesList* list, const KS_SHARE_INFO& record, bool isDefault)
    : CKSFSItem(kShareClass, list), default_(isDefault) {
  record_.maxUses = -1;
  CopyRecord(&record_, record);
  setNames(name(), CString());
}

CKSFSShare::~CKSFSShare() { KsClearShareInfo(&record_); }

bool CKSFSShare::IsCommandEnabled(LONG command) const { return command != kCmdUseShareInServer || !default_; }

CString CKSFSShare::ColumnText(int column) const {
  switch (column) {
    case 0: return default_ ? FormatSnapinString(kIdsDefaultName, {record_.netname}) : name();
    case 1: return CString(record_.path);
    case 2: return CString(record_.remark);
    case 3:
      if (status_.IsEmpty()) status_ = KsShareStatusText(list()->computerArgument(), record_);
      return status_;
    default: return CString();
  }
}

HRESULT CKSFSShare::CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext&,
                                        DATA_OBJECT_TYPES type) {
  ComPtr<IDataObject> data;
  GetDataObject(&data, type);
  KsAddPage(callback, SharePageContext::CreatePage(list()->computerArgument(), record_, data.Get(), handle, true));
  return S_OK;
}

HRESULT CKSFSShare::QueryPagesFor(DATA_OBJECT_TYPES) { return S_OK; }

void CKSFSShare::ResetStatus(IConsole* console) {
  status_.Empty();
  KsUpdateNodeItems(this, console);
}

HRESULT CKSFSShare::StartOrStop(QWidget* parent, bool start) const {
  return start ? ShareStarter::Start(parent, list()->computerArgument(), &record_)
               : KsNetShareDel(list()->computerArgument(), &record_);
}

HRESULT CKSFSShare::OnCommand(LONG command, const NodeContext& context) {
  const char16_t* computer = list()->computerArgument();
  HRESULT hr = S_OK;
  DWORD failure = 0;
  switch (command) {
    case kCmdStartShare:
    case kCmdStopShare:
      hr = StartOrStop(ConsoleMainWindow(context.console), command == kCmdStartShare);
      failure = command == kCmdStartShare ? KSTOOLS_E_CANNOTSHAREPATH : KSTOOLS_E_CANNOTDELETESHARE;
      break;
    case kCmdUseShareInServer:
      hr = KsSetKsfsSharePath(computer, KsMakeSharePath(computer, name()));
      failure = KSTOOLS_E_CANNOTSETDEFAULTSHARE;
      break;
    default:
      return CKSFSItem::OnCommand(command, context);
  }
  ResetStatus(context.console);
  KsUpdateNodeItems(list(), context.console);
  list()->parent()->root()->NotifyChildrenPropertyChange(context);
  if (FAILED(hr))
    SnapinMessageBox::Show(ConsoleMainWindow(context.console), KsShareFailureText(failure, hr, computer, record_),
                           kMbOk | kMbIconError);
  // The "(default)" mark moves with the list's next read.
  if (command == kCmdUseShareInServer) list()->ReloadLater(context.console);
  return hr;
}

void CKSFSShare::Reload(IConsole* console) {
  HKEY key = nullptr;
  HRESULT hr = KsOpenSharesKey(list()->computerArgument(), TRUE, &key);
  KS_SHARE_INFO record{};
  record.maxUses = -1;
  if (SUCCEEDED(hr)) {
    hr = KsReadShareRecord(key, record_.netname, &record);
    RegCloseKey(key);
  }
  if (SUCCEEDED(hr)) hr = CopyRecord(&record_, record);
  KsClearShareInfo(&record);
  if (FAILED(hr)) {
    list()->ReloadLater(console);
    return;
  }
  setNames(name(), CString());
  ResetStatus(console);
}

HRESULT CKSFSShare::OnPropertyChange(const NodeContext& context) {
  Reload(context.console);
  return S_OK;
}

HRESULT CKSFSShare::OnDelete(const NodeContext& context) {
  const char16_t* computer = list()->computerArgument();
  BStr display;
  display.Attach(KsGetComputerDisplayName(computer));
  const CString shareName = name();
  const CString question = FormatSnapinString(kIdsConfirmDeleteShare, {display.Get(), shareName.GetString()});
  if (SnapinMessageBox::Show(ConsoleMainWindow(context.console), question, kMbOkCancel | kMbIconQuestion) != kIdOk)
    return E_FAIL;
  // The record goes; the network share stays until it is stopped.
  HKEY key = nullptr;
  HRESULT hr = KsOpenSharesKey(computer, FALSE, &key);
  if (SUCCEEDED(hr)) {
    hr = KsDeleteRegistryValue(key, shareName);
    RegCloseKey(key);
    BStr serverShare;
    if (SUCCEEDED(KsGetKsfsSharePath(computer, &serverShare)) && !serverShare.Empty() &&
        KsMakeSharePath(computer, shareName).CompareNoCase(serverShare.Get()) == 0)
      KsResetDefaultShare(computer);
  }
  if (FAILED(hr)) {
    ToolMessages::Show(ConsoleMainWindow(context.console), KSTOOLS_E_CANNOTACCESSREGISTRY, hr, nullptr,
                       list()->MessageArguments(), 0);
    return hr;
  }
  return list()->ItemDeleted(this, context.console);
}
