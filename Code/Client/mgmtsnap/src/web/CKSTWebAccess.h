// The web server of the managed computer (service "W3SVC") and the vault server's published web locations on it,
// read from the computer's registry through the tools library.
#pragma once

#include "CServiceNode.h"

class CKSTWebLocation;

class CKSTWebAccess : public CServiceNode {
 public:
  explicit CKSTWebAccess(CKSToolsRootNode* root);

  bool loaded() const { return loaded_; }
  // Reads the published locations into the children; the error text says why when the registry cannot be read.
  void BuildWebLocationList(IConsole* console);
  // Whether the computer has the web client (new locations need it).
  bool WebClientConfigured() const;
  HRESULT DeleteLocation(CKSTWebLocation* location, const NodeContext& context);
  HRESULT RunCommand(LONG command, const NodeContext& context);
  bool IsCommandEnabled(LONG command) const override;
  HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                 DATA_OBJECT_TYPES type) override;
  HRESULT CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext& context,
                              DATA_OBJECT_TYPES type) override;

 protected:
  void PrepareView(const NodeContext& context) override;
  HRESULT OnShow(const NodeContext& context) override;
  HRESULT OnRefresh(const NodeContext& context) override;
  HRESULT OnCommand(LONG command, const NodeContext& context) override;

 private:
  void ListChanged(const NodeContext& context);

  bool loaded_ = false;
  bool shown_ = false;
};
