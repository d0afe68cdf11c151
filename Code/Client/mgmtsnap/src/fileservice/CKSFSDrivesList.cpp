#include "CKSFSDrivesList.h"

#include "CKSFSDrive.h"
#include "CKSTKSFSNode.h"
#include "ConsoleMainWindow.h"
#include "FileServiceIds.h"
#include "FileServiceMenus.h"
#include "FileServiceWizards.h"
#include "MgmtsnapResIds.h"
#include "NodeConsoleItems.h"
#include "NodeImages.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsFileSystem.h>

#include <Com/BStr.h>

namespace {

constexpr GUID kDrivesListNodeType = {0x517F03FD, 0x678B, 0x11D3, {0xAE, 0xD0, 0x00, 0xE0, 0x29, 0x44, 0xA4, 0xB0}};

const NodeClass kDrivesListClass{kDrivesListNodeType,
                                 kIdsDrivesName,
                                 kIdsDrivesDescription,
                                 kImageDrives,
                                 kDriveMenu,
                                 796,
                                 kDriveButtons,
                                 kVerbRefresh,
                                 1041,
                                 {{kIdsColumnDrive, 50}, {kIdsColumnAddress, 350}, {kIdsColumnMappedTo, 150}}};

}  // namespace

CKSFSDrivesList::CKSFSDrivesList(CKSTKSFSNode* parent) : CKSFSList(kDrivesListClass, parent) {}

bool CKSFSDrivesList::OnThisComputer() const { return KsIsSameComputer(computerArgument(), nullptr); }

bool CKSFSDrivesList::IsCommandEnabled(LONG command) const {
  return (command != kCmdStartDrive && command != kCmdStopDrive) || OnThisComputer();
}

HRESULT CKSFSDrivesList::ReadItems() {
  HKEY key = nullptr;
  const HRESULT hr = KsOpenDriveConnectionsKey(computerArgument(), TRUE, &key);
  if (FAILED(hr)) return hr;
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
    BStr address;
    if (SUCCEEDED(KsReadDriveConnection(key, letter, &address)))
      AppendChild(std::make_unique<CKSFSDrive>(this, letter, CString(address.View())));
  }
  RegCloseKey(key);
  return S_OK;
}

void CKSFSDrivesList::MapAll(bool map, IConsole* console) {
  for (const auto& child : children()) {
    auto* drive = static_cast<CKSFSDrive*>(child.get());
    drive->Map(map, false);
    KsUpdateNodeItems(drive, console);
  }
}

HRESULT CKSFSDrivesList::ListCommand(LONG command, const NodeContext& context) {
  switch (command) {
    case kCmdNewDrive: {
      FileServiceWizards::AddDrive(ConsoleMainWindow(context.console), computerArgument());
      ListChanged(context.console);
      return S_OK;
    }
    case kCmdStartDrive:
    case kCmdStopDrive:
      // Each letter's outcome shows in its Mapped to column.
      MapAll(command == kCmdStartDrive, context.console);
      return S_OK;
    default:
      return E_FAIL;
  }
}
