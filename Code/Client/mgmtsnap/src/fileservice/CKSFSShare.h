// One vault share: its share record (name, path, comment, user limit, rights), whether it is the vault server's
// default share, and its state on the network, asked when the console shows it.
#pragma once

#include "CKSFSItem.h"

#include <KsTools/KsToolsShares.h>

class CKSFSSharesList;
class QWidget;

class CKSFSShare : public CKSFSItem {
 public:
  // Copies the record.
  CKSFSShare(CKSFSSharesList* list, const KS_SHARE_INFO& record, bool isDefault);
  ~CKSFSShare() override;

  const KS_SHARE_INFO& record() const { return record_; }
  CString name() const { return CString(record_.netname); }
  bool isDefault() const { return default_; }

  // Publishes the share on the network (code 32821) or removes the network share (32822); the result.
  HRESULT StartOrStop(QWidget* parent, bool start) const;
  // The state column is asked anew; the items show it.
  void ResetStatus(IConsole* console);
  // Reads the record again after its page changed it; a record that is gone makes the list read anew.
  void Reload(IConsole* console);
  HRESULT OnDelete(const NodeContext& context) override;
  CString ColumnText(int column) const override;
  bool IsCommandEnabled(LONG command) const override;
  // The Share page of the share.
  HRESULT CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext& context,
                              DATA_OBJECT_TYPES type) override;
  HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override;

 protected:
  HRESULT OnPropertyChange(const NodeContext& context) override;
  HRESULT OnCommand(LONG command, const NodeContext& context) override;

 private:
  KS_SHARE_INFO record_{};
  bool default_;
  mutable CString status_;
};
