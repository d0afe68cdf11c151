// A node with an owned list of child nodes in display order. It keeps the console's scope children and result list
// in step with that list, and shows an error text (in the console's message view) instead of the list while filling
// the children failed.
#pragma once

#include "CKSToolsData.h"

#include <memory>

class CKSToolsContainerNode : public CKSToolsData {
 public:
  using CKSToolsData::CKSToolsData;
  ~CKSToolsContainerNode() override;

  const std::vector<std::unique_ptr<CKSToolsData>>& children() const { return children_; }
  void AppendChild(std::unique_ptr<CKSToolsData> child);
  // Removes every child, first to last; with a console their result and scope items go first.
  void DeleteChildren(IConsole* console);
  // Makes the node's scope children match the child list: strangers are deleted with their subtree, children
  // without a scope item inserted. The result of the last insertion (S_OK when none).
  HRESULT SyncScopeItems(IConsole* console);
  // Makes the result list match the child list and shows the item count in the status bar.
  HRESULT SyncResultItems(IConsole* console);
  // Tells every child MMCN_PROPERTY_CHANGE (arg 0, param 0, type uninitialised).
  void NotifyChildrenPropertyChange(const NodeContext& context);

  const CString& errorText() const { return errorText_; }
  void setErrorText(const CString& text) { errorText_ = text; }

  HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                 DATA_OBJECT_TYPES type) override;
  HRESULT GetScopePaneInfo(SCOPEDATAITEM* item) override;
  HRESULT GetResultViewType(LPOLESTR* viewType, LONG* options, const NodeContext& context) override;

 private:
  HRESULT ShowErrorText(IConsole* console);
  bool IsChildScopeItem(HSCOPEITEM id) const;
  CKSToolsData* ChildOf(LPARAM cookie) const;

  std::vector<std::unique_ptr<CKSToolsData>> children_;
  CString errorText_;
};
