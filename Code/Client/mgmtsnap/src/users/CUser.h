// One user of the user list: its full name as display name, its description, its state as picture and status
// text. Its one command of its own unlocks the documents the user has checked out; Delete deletes the user.
#pragma once

#include "CKSToolsData.h"

#include <Ccl/CcVariant.h>

#include <vector>

class CUserList;

class CUser : public CKSToolsData {
 public:
  // row: the user's row in the user-management node's user table, for the further columns.
  CUser(CUserList* parent, const CString& name, const CString& fullName, const CString& description, LONG flags,
        LONG row);

  const CString& name() const { return name_; }
  LONG flags() const { return flags_; }

  HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                 DATA_OBJECT_TYPES type) override;
  CString ColumnText(int column) const override;
  HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override;
  HRESULT CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext& context,
                              DATA_OBJECT_TYPES type) override;

 protected:
  HRESULT OnRefresh(const NodeContext& context) override;
  HRESULT OnCommand(LONG command, const NodeContext& context) override;

 private:
  // The column texts from the user's row of the user table (fewer when the table has no such row).
  void ReadColumns(const CcVariant& users, LONG row);
  void Redraw(IConsole* console);
  HRESULT OnDelete(const NodeContext& context);

  CUserList* parent_;
  CString name_;
  LONG flags_;
  // Name, full name, description, initials, title, unit, state text; fewer when the table could not be read.
  std::vector<CString> columns_;
};
