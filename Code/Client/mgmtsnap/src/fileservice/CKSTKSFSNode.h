// The vault file-system service ("ksfssvc") of the managed computer: its state, its start, stop and restart, and
// its lists: the import filters always, the vault drives and the vault shares when the snap-in's settings ask for
// them. The service itself is not part of this system; the node shows what the service manager says of it.
#pragma once

#include "CServiceNode.h"

class CKSFSList;

class CKSTKSFSNode : public CServiceNode {
 public:
  static constexpr const char16_t* kServiceName = u"ksfssvc";

  // Reads the service's state once and makes the lists the root's settings enable.
  explicit CKSTKSFSNode(CKSToolsRootNode* root);

  // Shows fresh data after a list or an item below changed: while this node is shown among the root's results
  // (the root is selected) the root rebuilds its children, which deletes this node and its lists; otherwise this
  // node is selected again. Nothing of the caller's list may be used afterwards.
  void RefreshView(IConsole* console);

  HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                 DATA_OBJECT_TYPES type) override;
  // The Temporary Files page, then the service's page.
  HRESULT CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext& context,
                              DATA_OBJECT_TYPES type) override;

 protected:
  HRESULT OnShow(const NodeContext& context) override;
  HRESULT OnRefresh(const NodeContext& context) override;
  HRESULT OnCommand(LONG command, const NodeContext& context) override;
};
