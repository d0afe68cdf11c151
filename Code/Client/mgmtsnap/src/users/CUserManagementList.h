// What the user list and the group list share: they read their entries from the user database when they are shown
// after a change (loaded false), show a reading failure in the message view, and end every operation with the
// user-management node's disconnection, so that the next one connects anew.
#pragma once

#include "CKSToolsContainerNode.h"

class CKSTUserManagementNode;

class CUserManagementList : public CKSToolsContainerNode {
 public:
  CUserManagementList(const NodeClass& nodeClass, CKSTUserManagementNode* parent);

  CKSTUserManagementNode* parent() const { return parent_; }
  bool loaded() const { return loaded_; }
  // Marks the list to be read at its next show and shows it again: while the node's own list shows this list the
  // node is shown anew; while the list itself is shown it is read again at once; else this list is selected.
  void Reload(IConsole* console);
  // The list is read again at its next show.
  void MarkStale() { loaded_ = false; }
  // Runs the tool commands (About) for the managed computer; S_FALSE for any other command.
  HRESULT RunToolCommand(LONG command, const NodeContext& context);
  // The entries are result items only: the list has no scope children to expand.
  HRESULT GetScopePaneInfo(SCOPEDATAITEM* item) override;
  HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                 DATA_OBJECT_TYPES type) override;

 protected:
  // Reads the list's entries into its children.
  virtual void Load(IConsole* console) = 0;
  void setLoaded(bool loaded) { loaded_ = loaded; }

  void PrepareView(const NodeContext& context) override;
  HRESULT OnShow(const NodeContext& context) override;
  HRESULT OnRefresh(const NodeContext& context) override;
  HRESULT OnCommand(LONG command, const NodeContext& context) override;

 private:
  // Reads the entries now and shows them (or why they cannot be read) in the console's result pane.
  void LoadShown(IConsole* console);

  CKSTUserManagementNode* parent_;
  bool loaded_ = false;
  bool shown_ = false;  // the list is the console's result pane
};

// The refresh of an item of a list: the list is read again where it is shown.
void KsReloadParentList(CUserManagementList* list, IConsole* console);
