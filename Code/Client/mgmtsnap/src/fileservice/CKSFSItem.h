// An item of a file-system service list: shown only in its list's result pane, it hands refreshes and commands to
// its list and answers a double click with its properties.
#pragma once

#include "CKSToolsData.h"

class CKSFSList;

class CKSFSItem : public CKSToolsData {
 public:
  CKSFSItem(const NodeClass& nodeClass, CKSFSList* list);

  CKSFSList* list() const { return list_; }
  // The console's Delete: asks, then removes the item's record from the computer.
  virtual HRESULT OnDelete(const NodeContext& context) = 0;

  HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                 DATA_OBJECT_TYPES type) override;
  bool IsCommandEnabled(LONG command) const override;

 protected:
  HRESULT OnRefresh(const NodeContext& context) override;
  HRESULT OnCommand(LONG command, const NodeContext& context) override;

 private:
  CKSFSList* list_;
};
