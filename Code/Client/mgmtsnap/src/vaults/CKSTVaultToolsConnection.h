// The vault server of the managed computer (service "DAV_Service"): lists the server's vaults, one node per vault
// of each data store, on the first show after it was made or refreshed; shows the reason in the message view when
// the server cannot be reached or listed.
#pragma once

#include "CServiceNode.h"
#include "ToolCommand.h"
#include "VaultListReader.h"

class CKSTVaultToolsVault;
struct IErrorInfo;

class CKSTVaultToolsConnection : public CServiceNode {
 public:
  // What the list found, as bits: 0x1 a vault needs an upgrade, 0x2 newer software, 0x4 a backup should be
  // scheduled, 0x10 a reindex. kListFailed: the list could not be read (the error text says why).
  static constexpr DWORD kListFailed = 0x80000008;

  explicit CKSTVaultToolsConnection(CKSToolsRootNode* root);

  bool loaded() const { return loaded_; }
  // The vault of a list entry as the tool commands take it.
  ToolCommand VaultCommand(const CKSTVaultToolsVault& vault, LONG id) const;
  // Builds the vault list from the server; the summary bits, or kListFailed.
  DWORD BuildVaultList(IConsole* console);
  // Asks once per server whether its vaults use local groups only, when the server's setting is not made yet.
  void CheckGlobalGroups(IConsole* console);
  // Marks the list out of date and shows it again (or, while the root's list shows this node, rebuilds the root).
  HRESULT RefreshListing(const NodeContext& context);
  // Runs a vault command on a vault of the list.
  HRESULT RunVaultCommand(CKSTVaultToolsVault* vault, LONG command, const NodeContext& context);
  // Deletes a vault after the user confirmed it.
  HRESULT DeleteVault(CKSTVaultToolsVault* vault, const NodeContext& context);

 protected:
  void PrepareView(const NodeContext& context) override;
  HRESULT OnShow(const NodeContext& context) override;
  HRESULT OnRefresh(const NodeContext& context) override;
  HRESULT OnCommand(LONG command, const NodeContext& context) override;
  HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                 DATA_OBJECT_TYPES type) override;
  HRESULT CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext& context,
                              DATA_OBJECT_TYPES type) override;

 private:
  void AddVaultNodes(const DataStoreEntry& store, bool isDefault);
  void SetListError(DWORD message, HRESULT result, IErrorInfo* error);
  bool IsListedInResultPane(IConsole* console) const;
  // Reads the list again now where it is shown, else when it is shown next.
  void ListChanged(const NodeContext& context);
  CString DeleteQuestion(const CKSTVaultToolsVault& vault) const;

  bool loaded_ = false;
  bool shown_ = false;  // its list is the console's result pane
};
