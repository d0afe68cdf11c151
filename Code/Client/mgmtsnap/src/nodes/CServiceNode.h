// A container node bound to a service of the managed computer: it shows the service's state as its status text
// and tells its sibling service nodes when a page of it changed something, so that they read their state again.
#pragma once

#include "CKSToolsContainerNode.h"

class CKSToolsRootNode;

class CServiceNode : public CKSToolsContainerNode {
 public:
  // The service's state number (1 stopped ... 7 paused); 1 also when it cannot be read.
  static constexpr DWORD kStopped = 1;

  CServiceNode(const NodeClass& nodeClass, CKSToolsRootNode* root, const char16_t* serviceName);

  CKSToolsRootNode* root() const { return root_; }
  const char16_t* serviceName() const { return serviceName_; }
  DWORD serviceState() const { return state_; }
  const CString& statusText() const { return statusText_; }
  // Reads the service's state on the root's computer; with a console the node's items show it.
  void UpdateStatus(IConsole* console);

  HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                 DATA_OBJECT_TYPES type) override;
  CString ColumnText(int column) const override;
  HRESULT CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext& context,
                              DATA_OBJECT_TYPES type) override;
  HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override;

 protected:
  HRESULT OnPropertyChange(const NodeContext& context) override;

 private:
  CKSToolsRootNode* root_;
  const char16_t* serviceName_;
  DWORD state_ = kStopped;
  CString statusText_;
  bool forwarding_ = false;
};

// The string id of a service state's name (a state of 8 or more counts as 0, "Not available").
UINT KsServiceStateStringId(DWORD state);
