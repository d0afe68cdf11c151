// The vault server of the managed computer (service "DAV_Service"): lists the server's vaults, one node per vault
// of each data store, on the first show after it was made or refreshed; shows the reason in the message view when
// the server cannot be reached or listed.
#pragma once

#include "CServiceNode.h"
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
  // Builds the vault list from the server; the summary bits, or kListFailed.
  DWORD BuildVaultList(IConsole* console);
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

 private:
  void AddVaultNodes(const DataStoreEntry& store, bool isDefault);
  void SetListError(DWORD message, HRESULT result, IErrorInfo* error);
  bool IsListedInResultPane(IConsole* console) const;

  bool loaded_ = false;
};
