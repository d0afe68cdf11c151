// The vault shares of the managed computer: network shares whose paths lie in vault drives, remembered as share
// records under the service's shares key. One of them may be the vault server's default share. Starting a share
// publishes it through the computer's Server service; stopping it removes the network share, not the record.
#pragma once

#include "CKSFSList.h"

class CKSFSSharesList : public CKSFSList {
 public:
  explicit CKSFSSharesList(CKSTKSFSNode* parent);

  bool IsCommandEnabled(LONG command) const override;
  // The state of every share asked anew.
  void UpdateAllStatus(IConsole* console);
  // The page of the computer's Server service, which publishes the shares.
  HRESULT CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext& context,
                              DATA_OBJECT_TYPES type) override;
  HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override;

 protected:
  HRESULT ReadItems() override;
  HRESULT ListCommand(LONG command, const NodeContext& context) override;
  HRESULT OnPropertyChange(const NodeContext& context) override;

 private:
  void StartOrStopAll(bool start, const NodeContext& context);
};
