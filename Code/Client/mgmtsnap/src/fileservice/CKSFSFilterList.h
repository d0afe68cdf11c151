// The import filters of the vault file-system service: file masks (with a description) whose files the service
// does not import, kept as pairs in the value "NoImportFilters" of the service's parameters on the managed
// computer. New filters come from the New Filter dialog; Test Filters selects the filters a file name matches.
#pragma once

#include "CKSFSList.h"

class CKSFSFilterList : public CKSFSList {
 public:
  explicit CKSFSFilterList(CKSTKSFSNode* parent);

  // Selects, in the console's result pane, exactly the filters whose mask matches name (none for an empty name).
  void SelectMatching(const CString& name, IConsole* console) const;
  // A filter was stored by the New Filter dialog: the list is read again and, with a console, shown.
  void FilterAdded(IConsole* console);

 protected:
  HRESULT ReadItems() override;
  HRESULT ListCommand(LONG command, const NodeContext& context) override;
};
