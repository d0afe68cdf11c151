// Collects the pages a snap-in adds to a property sheet.
#pragma once

#include <Console/ConsoleHost.h>

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>

#include <vector>

class CPropertySheetCallback : public CvObjectRoot, public IPropertySheetCallback {
 public:
  CPropertySheetCallback() : CvObjectRoot(false) {}
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT AddPage(IConsolePropertyPage* page) override;
  HRESULT RemovePage(IConsolePropertyPage* page) override;
  std::vector<ComPtr<IConsolePropertyPage>> takePages() { return std::move(pages_); }

 private:
  std::vector<ComPtr<IConsolePropertyPage>> pages_;
};
