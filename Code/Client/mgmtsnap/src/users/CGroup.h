// One group of the group list: shown under its display name (its name when it has none), with its name and
// description as columns. Its properties are the group dialog; Delete deletes the group.
#pragma once

#include "CKSToolsData.h"

class CGroupList;

class CGroup : public CKSToolsData {
 public:
  CGroup(CGroupList* parent, const CString& name, const CString& displayName, const CString& description);

  const CString& name() const { return name_; }

  HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                 DATA_OBJECT_TYPES type) override;
  CString ColumnText(int column) const override;
  HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override;
  HRESULT CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext& context,
                              DATA_OBJECT_TYPES type) override;

 protected:
  HRESULT OnRefresh(const NodeContext& context) override;
  HRESULT OnCommand(LONG command, const NodeContext& context) override;
  HRESULT OnDelete(const NodeContext& context);

 private:
  CGroupList* parent_;
  CString name_;
};
