// The pages of a wizard's sheet made from the snap-in's dialog templates, in the order of a table whose entries
// name each page's dialog and its header texts: a page with a title shows it and its subtitle in the header, a
// page without one (a welcome or completion page) has no header.
#pragma once

#include "SnapinStrings.h"

#include <Ccl/CcPropertyPage.h>
#include <Ccl/CcPropertySheet.h>
#include <Com/ComPtr.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class WizardPages {
 public:
  // make(dialogTemplate, entry, first, last) makes the page of an entry. Empty when a dialog is missing from the
  // module.
  template <typename Entry, size_t kCount, typename MakePage>
  static std::vector<ComPtr<CcPropertyPage>> Make(const Entry (&entries)[kCount], MakePage make) {
    std::vector<ComPtr<CcPropertyPage>> pages;
    for (size_t i = 0; i < kCount; ++i) {
      std::optional<DialogTemplate> dialogTemplate = DialogTemplate::Load(SnapinModule(), entries[i].dialogId);
      if (!dialogTemplate) return {};
      ComPtr<CcPropertyPage> page(make(std::move(*dialogTemplate), entries[i], i == 0, i + 1 == kCount));
      SetHeader(page.Get(), entries[i].titleId, entries[i].subTitleId);
      pages.push_back(std::move(page));
    }
    return pages;
  }

  // The sheet with the snap-in's side picture on its welcome and completion pages.
  static std::unique_ptr<CcPropertySheet> WithSidePicture(std::unique_ptr<CcPropertySheet> sheet);

 private:
  static void SetHeader(CcPropertyPage* page, UINT titleId, UINT subTitleId);
};
