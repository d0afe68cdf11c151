#include "CConsoleVerb.h"

#include <Base/Boundary.h>

const CvInterfaceEntry* CConsoleVerb::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CConsoleVerb, IConsoleVerb>(), CvEndEntry()};
  return table;
}

HRESULT CConsoleVerb::GetVerbState(MMC_CONSOLE_VERB verb, MMC_BUTTON_STATE state, BOOL* value) {
  return CvComBoundary([&]() -> HRESULT {
    if (!value) return E_POINTER;
    auto found = states_.find(verb);
    *value = found != states_.end() && (found->second & state) ? TRUE : FALSE;
    return S_OK;
  });
}

HRESULT CConsoleVerb::SetVerbState(MMC_CONSOLE_VERB verb, MMC_BUTTON_STATE state, BOOL value) {
  return CvComBoundary([&]() -> HRESULT {
    int& bits = states_[verb];
    bits = value ? (bits | state) : (bits & ~state);
    return S_OK;
  });
}

HRESULT CConsoleVerb::SetDefaultVerb(MMC_CONSOLE_VERB verb) {
  return CvComBoundary([&]() -> HRESULT {
    default_ = verb;
    return S_OK;
  });
}

HRESULT CConsoleVerb::GetDefaultVerb(MMC_CONSOLE_VERB* verb) {
  return CvComBoundary([&]() -> HRESULT {
    if (!verb) return E_POINTER;
    *verb = default_;
    return S_OK;
  });
}

void CConsoleVerb::reset() {
  states_.clear();
  default_ = MMC_VERB_OPEN;
}

bool CConsoleVerb::enabled(MMC_CONSOLE_VERB verb) const {
  auto found = states_.find(verb);
  return found != states_.end() && (found->second & ENABLED) && !(found->second & HIDDEN);
}
