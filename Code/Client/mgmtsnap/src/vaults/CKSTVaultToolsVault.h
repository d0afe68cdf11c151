// One vault of the vault server in the list of the vault-server connection node: its data store and section,
// its names, engine, full-text search and state, and the vault commands that its state allows.
#pragma once

#include "CKSToolsData.h"
#include "VaultState.h"

class CKSTVaultToolsConnection;

struct VaultDescription {
  CString dataStore;
  CString section;
  CString secondName;
  bool isDefault = false;
  VaultState state;
  CString engine;    // the data store's engine type; empty: unknown
  int fullText = -1;  // 1 on, 0 off, -1 unknown
};

class CKSTVaultToolsVault : public CKSToolsData {
 public:
  CKSTVaultToolsVault(CKSTVaultToolsConnection* parent, const VaultDescription& vault);

  const VaultDescription& vault() const { return vault_; }
  CString ColumnText(int column) const override;
  bool IsCommandEnabled(LONG command) const override;
  HRESULT CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext& context,
                              DATA_OBJECT_TYPES type) override;
  HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override;
  HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                 DATA_OBJECT_TYPES type) override;

 protected:
  HRESULT OnCommand(LONG command, const NodeContext& context) override;

 private:
  CKSTVaultToolsConnection* parent_;
  VaultDescription vault_;
};

// The vault's display name: string 639 "%1!ws! (default)" around the name for the default vault, else the name.
CString KsFormatDefaultName(const CString& name, bool isDefault);
