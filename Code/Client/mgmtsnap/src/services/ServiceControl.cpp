#include "ServiceControl.h"

#include "CKSProgressMMC.h"
#include "MgmtsnapResIds.h"
#include "ProgressDialog.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"

#include <Engine/EngineServer.h>
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsUtilities.h>
#include <Ksl/ProductText.h>

#include <Base/Errors.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>

namespace {

constexpr HRESULT kDependentsRunning = static_cast<HRESULT>(0x8007041B);
constexpr UINT kIdsStarting = 609, kIdsStopping = 626;

std::u16string DisplayName(const char16_t* computer, const std::u16string& service) {
  BStr display;
  if (FAILED(KsToolsGetServiceDisplayName(computer, service.c_str(), &display)) || display.Empty()) return service;
  return std::u16string(display.View());
}

}  // namespace

ServiceControl::ServiceControl(const char16_t* computer, std::u16string service, bool start)
    : computer_(computer), pending_{std::move(service)}, start_(start) {}

bool ServiceControl::AskToStopDependents(QWidget* parent, const std::u16string& service,
                                         std::vector<std::u16string>* dependents) {
  BStr list;
  if (FAILED(KsToolsGetDependentServices(computer_, service.c_str(), TRUE, &list))) return false;
  std::u16string names;
  for (const char16_t* name = list.Get(); name && *name; name += std::char_traits<char16_t>::length(name) + 1) {
    dependents->push_back(name);
    names += DisplayName(computer_, name) + u"$NL";
  }
  const std::u16string shown = DisplayName(computer_, service);
  return SnapinMessageBox::Show(parent, FormatSnapinString(kIdsStopDependents, {shown.c_str(), names.c_str()}),
                                kMbYesNo | kMbIconQuestion) == kIdYes;
}

HRESULT ServiceControl::Run(QWidget* parent) {
  BSTR computer = KsGetComputerDisplayName(computer_);
  const CString message = KSL::ExpandProductName(FormatSnapinString(start_ ? kIdsStarting : kIdsStopping, {computer}));
  SysFreeString(computer);
  ProgressDialog dialog(kDialogTemplate, parent, message);
  return dialog.Run([this](ProgressDialog& shown) { return Work(shown); });
}

HRESULT ServiceControl::Work(ProgressDialog& dialog) {
  HRESULT result = E_FAIL;
  while (!pending_.empty()) {
    current_ = pending_.front();
    dialog.SetDetail(CString(DisplayName(computer_, current_)));
    // The tools library waits for the service's new state while it has a sink; Close ends that wait.
    IKSExtendedProgress* progress = dialog.NewSink(false);
    result = KsToolsStartStopService(computer_, current_.c_str(), start_ ? TRUE : FALSE, progress);
    KsReleaseProgressMMC(progress);
    if (result == S_OK) done_.insert(done_.begin(), current_);
    // Close: the request just made stands, and no further service is touched.
    if (dialog.cancelled()) return E_ABORT;
    if (result == kDependentsRunning && !start_) {
      std::vector<std::u16string> dependents;
      if (!AskToStopDependents(&dialog, current_, &dependents)) return E_ABORT;
      // The dependents go first; the service itself stays after them.
      pending_.insert(pending_.begin(), dependents.begin(), dependents.end());
      continue;
    }
    pending_.erase(pending_.begin());
    if (FAILED(result)) break;
  }
  return result;
}
