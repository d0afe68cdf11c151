// One import filter: its mask (the display name; masks are told apart with case) and its description.
#pragma once

#include "CKSFSItem.h"

class CKSFSFilterList;

class CKSFSFilter : public CKSFSItem {
 public:
  CKSFSFilter(CKSFSFilterList* list, const CString& mask, const CString& description);

  const CString& mask() const { return displayName(); }
  // Reads the filter again after its page changed it; a filter whose mask is gone makes the list read anew.
  void Reload(IConsole* console);
  HRESULT OnDelete(const NodeContext& context) override;
  // The Edit Filter page.
  HRESULT CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext& context,
                              DATA_OBJECT_TYPES type) override;
  HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override;

 protected:
  HRESULT OnPropertyChange(const NodeContext& context) override;
};
