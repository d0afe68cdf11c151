#include "ServiceControl.h"

#include "MgmtsnapResIds.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "WaitCursor.h"

#include <Engine/EngineServer.h>
#include <KsTools/KsToolsProgress.h>
#include <KsTools/KsToolsUtilities.h>

#include <Base/Errors.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>

namespace {

constexpr HRESULT kDependentsRunning = static_cast<HRESULT>(0x8007041B);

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
  WaitCursor wait;
  // The tools library waits for the service's new state while a progress object is given; this one only lets it.
  ComPtr<IKSProgress> progress;
  KsToolsProgressCreate(&progress, nullptr, [](void*, LONG, LONG, LONG) -> LONG { return 0; });
  HRESULT result = E_FAIL;
  while (!pending_.empty()) {
    current_ = pending_.front();
    result = KsToolsStartStopService(computer_, current_.c_str(), start_ ? TRUE : FALSE, progress.Get());
    if (result == S_OK) done_.insert(done_.begin(), current_);
    if (result == kDependentsRunning && !start_) {
      std::vector<std::u16string> dependents;
      if (!AskToStopDependents(parent, current_, &dependents)) return E_ABORT;
      // The dependents go first; the service itself stays after them.
      pending_.insert(pending_.begin(), dependents.begin(), dependents.end());
      continue;
    }
    pending_.erase(pending_.begin());
    if (FAILED(result)) break;
  }
  return result;
}
