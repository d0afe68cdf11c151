// The standard verbs of the selected item (open, refresh, properties, ...): the snap-in enables them when it is
// told of a selection, the console offers the enabled ones in the context menu.
#pragma once

#include <Console/ConsoleHost.h>

#include <Com/ObjectRoot.h>

#include <map>

class CConsoleVerb : public CvObjectRoot, public IConsoleVerb {
 public:
  CConsoleVerb() : CvObjectRoot(false) {}
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT GetVerbState(MMC_CONSOLE_VERB verb, MMC_BUTTON_STATE state, BOOL* value) override;
  HRESULT SetVerbState(MMC_CONSOLE_VERB verb, MMC_BUTTON_STATE state, BOOL value) override;
  HRESULT SetDefaultVerb(MMC_CONSOLE_VERB verb) override;
  HRESULT GetDefaultVerb(MMC_CONSOLE_VERB* verb) override;

  // A new selection starts with every verb disabled and hidden, and open as the default.
  void reset();
  bool enabled(MMC_CONSOLE_VERB verb) const;

 private:
  std::map<int, int> states_;
  MMC_CONSOLE_VERB default_ = MMC_VERB_OPEN;
};
