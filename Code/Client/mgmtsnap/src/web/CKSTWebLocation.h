// One published web location of the computer in the list of the web-access node: its key, its name and the vault
// it makes reachable through the web client.
#pragma once

#include "CKSToolsData.h"

class CKSTWebAccess;

class CKSTWebLocation : public CKSToolsData {
 public:
  // description: the location's vault as the user reads it.
  CKSTWebLocation(CKSTWebAccess* parent, const CString& key, const CString& name, const CString& description);

  const CString& key() const { return key_; }
  HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                 DATA_OBJECT_TYPES type) override;
  bool IsCommandEnabled(LONG command) const override;
  HRESULT CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext& context,
                              DATA_OBJECT_TYPES type) override;
  HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override;

 protected:
  HRESULT OnCommand(LONG command, const NodeContext& context) override;
  // A page may have changed the location: its name and vault are read again; a location that is gone has the list
  // read again at its next show.
  HRESULT OnPropertyChange(const NodeContext& context) override;

 private:
  CKSTWebAccess* parent_;
  CString key_;
};
