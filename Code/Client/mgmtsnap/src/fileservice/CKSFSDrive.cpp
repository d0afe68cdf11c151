#include "CKSFSDrive.h"

#include "CKSFSDrivesList.h"
#include "ConsoleMainWindow.h"
#include "DrivePage.h"
#include "FileServiceIds.h"
#include "FileServiceMenus.h"
#include "MgmtsnapResIds.h"
#include "NodeConsoleItems.h"
#include "NodeImages.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "ToolMessages.h"
#include "VaultLocationText.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsFileSystem.h>
#include <KsTools/KsToolsMessages.h>

#include <Com/BStr.h>

namespace {

constexpr GUID kDriveNodeType = {0x517F03FE, 0x678B, 0x11D3, {0xAE, 0xD0, 0x00, 0xE0, 0x29, 0x44, 0xA4, 0xB0}};

const NodeClass kDriveClass{kDriveNodeType,
                            0,
                            0,
                            kImageDrive,
                            kDriveMenu,
                            796,
                            kDriveButtons,
                            kVerbProperties | kVerbDelete | kVerbRefresh,
                            1041,
                            kItemColumns};

}  // namespace

unsigned KsDriveKindStringId(int kind) {
  switch (kind) {
    case KS_DRIVE_REMOTE: return kIdsMappingNetwork;
    case KS_DRIVE_CDROM: return kIdsMappingCdRom;
    case KS_DRIVE_OTHER: return kIdsMappingLocalDisk;
    case KS_DRIVE_THIS_VAULT: return kIdsMappingThisVault;
    case KS_DRIVE_OTHER_VAULT: return kIdsMappingOtherVault;
    default: return kIdsMappingNone;
  }
}

CKSFSDrive::CKSFSDrive(CKSFSDrivesList* list, char16_t letter, const CString& address)
    : CKSFSItem(kDriveClass, list),
      letter_(letter >= u'a' && letter <= u'z' ? static_cast<char16_t>(letter - u'a' + u'A') : letter),
      address_(address) {
  UpdateAddressText();
}

CKSFSDrivesList* CKSFSDrive::drives() const { return static_cast<CKSFSDrivesList*>(list()); }

void CKSFSDrive::UpdateAddressText() {
  const std::optional<CString> described =
      KsDescribeVaultLocation(address_, list()->computerArgument(), nullptr, nullptr);
  CString name;
  name += letter_;
  name += u':';
  setNames(name, described ? *described : address_);
}

CString CKSFSDrive::ColumnText(int column) const {
  if (column != 2) return CKSFSItem::ColumnText(column);
  if (!drives()->OnThisComputer()) {
    if (remoteMapping_.IsEmpty()) remoteMapping_ = LoadSnapinString(kIdsMappingNotAvailable);
    return remoteMapping_;
  }
  return LoadSnapinString(KsDriveKindStringId(KsGetDriveKind(list()->computerArgument(), letter_, address_)));
}

HRESULT CKSFSDrive::CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext&,
                                        DATA_OBJECT_TYPES type) {
  ComPtr<IDataObject> data;
  GetDataObject(&data, type);
  KsAddPage(callback, KsCreateDrivePage(list()->computerArgument(), letter_, data.Get(), handle, true));
  return S_OK;
}

HRESULT CKSFSDrive::QueryPagesFor(DATA_OBJECT_TYPES) { return S_OK; }

HRESULT CKSFSDrive::Map(bool map, bool force) {
  const char16_t* computer = list()->computerArgument();
  return map ? KsConnectVaultDrive(computer, letter_, address_, force ? TRUE : FALSE)
             : KsDisconnectVaultDrive(computer, letter_, address_, force ? TRUE : FALSE);
}

HRESULT CKSFSDrive::OnCommand(LONG command, const NodeContext& context) {
  if (command != kCmdStartDrive && command != kCmdStopDrive) return CKSFSItem::OnCommand(command, context);
  // The outcome shows in the Mapped to column, without a message.
  const HRESULT hr = Map(command == kCmdStartDrive, true);
  KsUpdateNodeItems(this, context.console);
  return hr;
}

void CKSFSDrive::Reload(IConsole* console) {
  HKEY key = nullptr;
  BStr address;
  HRESULT hr = KsOpenDriveConnectionsKey(list()->computerArgument(), TRUE, &key);
  if (SUCCEEDED(hr)) {
    hr = KsReadDriveConnection(key, letter_, &address);
    RegCloseKey(key);
  }
  if (FAILED(hr)) {
    list()->ReloadLater(console);
    return;
  }
  address_ = CString(address.View());
  UpdateAddressText();
  KsUpdateNodeItems(this, console);
}

HRESULT CKSFSDrive::OnPropertyChange(const NodeContext& context) {
  Reload(context.console);
  return S_OK;
}

HRESULT CKSFSDrive::OnDelete(const NodeContext& context) {
  BStr computer;
  computer.Attach(KsGetComputerDisplayName(list()->computerArgument()));
  const CString question =
      FormatSnapinString(kIdsConfirmDeleteDrive, {computer.Get(), displayName().GetString()});
  if (SnapinMessageBox::Show(ConsoleMainWindow(context.console), question, kMbOkCancel | kMbIconQuestion) != kIdOk)
    return E_FAIL;
  // Only the remembered connection goes; a mapping of the letter stays until the drive is stopped.
  HKEY key = nullptr;
  HRESULT hr = KsOpenDriveConnectionsKey(list()->computerArgument(), FALSE, &key);
  if (SUCCEEDED(hr)) {
    hr = KsDeleteDriveConnection(key, letter_);
    RegCloseKey(key);
  }
  if (FAILED(hr)) {
    ToolMessages::Show(ConsoleMainWindow(context.console), KSTOOLS_E_CANNOTACCESSREGISTRY, hr, nullptr,
                       list()->MessageArguments(), 0);
    return hr;
  }
  return list()->ItemDeleted(this, context.console);
}
