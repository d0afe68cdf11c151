#include "ShareStarter.h"

#include "FileServiceIds.h"
#include "ServiceControl.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "ToolMessages.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsMessages.h>

#include <Com/BStr.h>

namespace {

constexpr HRESULT kServerNotStarted = static_cast<HRESULT>(0x80070842);
constexpr const char16_t* kServerService = u"LanmanServer";

bool UserStartsServer(QWidget* parent, const char16_t* computer) {
  BStr display;
  display.Attach(KsGetComputerDisplayName(computer));
  return SnapinMessageBox::Show(parent, FormatSnapinString(kIdsServerServiceNotStarted, {display.Get()}),
                                kMbYesNo | kMbIconQuestion) == kIdYes;
}

// Starts the Server service until it runs, the user cancels its start (false) or gives up after a failure.
bool StartServer(QWidget* parent, const char16_t* computer) {
  for (;;) {
    ServiceControl start(computer, kServerService, true);
    const HRESULT hr = start.Run(parent);
    if (SUCCEEDED(hr)) return true;
    if (hr == E_ABORT) return false;
    ToolCommand arguments;
    if (computer && *computer) arguments.computer = CString(computer);
    arguments.vault = CString(kServerService);
    const CString text = ToolMessages::Format(KSTOOLS_E_CANNOTSTARTSERVICE, hr, nullptr, arguments, 0);
    if (SnapinMessageBox::Show(parent, text, kMbRetryCancel | kMbIconWarning) != kIdRetry) return false;
  }
}

}  // namespace

HRESULT ShareStarter::Start(QWidget* parent, const char16_t* computer, const KS_SHARE_INFO* record) {
  HRESULT hr = KsNetShareAdd(computer, record);
  while (hr == kServerNotStarted && UserStartsServer(parent, computer) && StartServer(parent, computer))
    hr = KsNetShareAdd(computer, record);
  return hr;
}
