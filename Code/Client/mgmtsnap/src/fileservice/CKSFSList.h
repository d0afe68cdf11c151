// What the three lists under the file-system service node (filters, drives, shares) share: when a list reads its
// items (at its first show after it was asked to reload), how a failure to read shows (the message view with the
// registry message instead of the items), and how a change of the list or of one of its items reaches the console.
#pragma once

#include "CKSToolsContainerNode.h"
#include "ToolCommand.h"

class CKSTKSFSNode;

class CKSFSList : public CKSToolsContainerNode {
 public:
  CKSFSList(const NodeClass& nodeClass, CKSTKSFSNode* parent);

  CKSTKSFSNode* parent() const { return parent_; }
  // The managed computer as the tools library takes it (null: this computer), and as messages name it.
  const char16_t* computerArgument() const;
  CString computer() const;
  bool loaded() const { return loaded_; }
  // The arguments of the tools library's messages: the managed computer.
  ToolCommand MessageArguments() const;

  // Reads the items again: the children are replaced, a failure (other than a missing key, which is an empty list)
  // becomes the error text.
  void Load(IConsole* console);
  // Asks for a new read and shows the list: the console selects it, or, while it is shown, it is read at once.
  void ReloadLater(IConsole* console);
  // The list or an item of it changed: a new read, shown where the list is shown.
  void ListChanged(IConsole* console);
  // An item was deleted from the computer: it leaves the result pane at once and the children at the next read;
  // S_OK, or E_FAIL when it was no longer a child.
  HRESULT ItemDeleted(CKSToolsData* item, IConsole* console);
  // The list's commands, first offered to the service commands of the file-system service.
  HRESULT RunCommand(LONG command, const NodeContext& context);

  HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                 DATA_OBJECT_TYPES type) override;
  // The items are shown in the result pane only: the list has no children in the scope tree.
  HRESULT GetScopePaneInfo(SCOPEDATAITEM* item) override;

 protected:
  // Reads the records and appends one item per record; a failing result when the records cannot be read.
  virtual HRESULT ReadItems() = 0;
  // The list's own commands; S_FALSE for a command that is not the list's.
  virtual HRESULT ListCommand(LONG command, const NodeContext& context) = 0;

  void PrepareView(const NodeContext& context) override;
  HRESULT OnShow(const NodeContext& context) override;
  HRESULT OnRefresh(const NodeContext& context) override;
  HRESULT OnCommand(LONG command, const NodeContext& context) override;

 private:
  void ShowAgain(IConsole* console);

  CKSTKSFSNode* parent_;
  bool loaded_ = false;
  bool shown_ = false;
};
