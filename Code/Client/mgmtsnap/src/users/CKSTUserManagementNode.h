// The user-management node: the users and groups of the managed computer's vault server, with a user list and a
// group list as its children. It is the one place through which the lists and their items reach the server: it
// connects to the server and makes a user-database object for each operation, and lets both go at the operation's
// end (Disconnect), so that every user action connects anew. Only the table of all users (the user table) stays
// between operations, until a caller asks to read it again.
//
// There is no service behind the node: its status is always "Not available".
#pragma once

#include "CServiceNode.h"

#include <Ccl/CcVariant.h>
#include <objsrv/KsomServer.h>
#include <userdb/UserDatabaseProvider.h>

#include <Com/ComPtr.h>

class CKSTUserManagementNode : public CServiceNode {
 public:
  // GetUserTable: read the table anew even when one is held.
  static constexpr DWORD kFreshTable = 0x20000000;

  explicit CKSTUserManagementNode(CKSToolsRootNode* root);
  ~CKSTUserManagementNode() override;

  // The server connection, made when none is held (after a disconnect with reconnect); null when the server cannot
  // be reached, and the error text says why.
  ComPtr<DKSServer> GetServer(bool reconnect);
  // The user database of the server, made when none is held; null when it cannot be made (the error text says why).
  ComPtr<IICUserDB> GetUserDatabase(bool reconnect);
  // The table of all users (flags as the user tables take them); read when none is held or kFreshTable is given.
  // A failed read is shown and leaves the rows read so far; without a user database the table is empty.
  const CcVariant& GetUserTable(DWORD flags);
  // Lets go of the user database and the server; the user table and the console stay.
  void Disconnect();
  // Sets the status ("Not available") and, with a console, shows it on the node's items.
  void UpdateStatus(IConsole* console);
  // Disconnects, then shows the node again: while the root's list shows this node the root rebuilds its
  // children, else this node is selected.
  void RefreshView(IConsole* console);

  HRESULT CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext& context,
                              DATA_OBJECT_TYPES type) override;
  HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override;
  CString ColumnText(int column) const override;
  HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                 DATA_OBJECT_TYPES type) override;

 protected:
  HRESULT OnShow(const NodeContext& context) override;
  HRESULT OnRefresh(const NodeContext& context) override;
  HRESULT OnPropertyChange(const NodeContext& context) override;

 private:
  void SetConnectionError(DWORD message, HRESULT result);

  ComPtr<DKSServer> server_;
  ComPtr<IICUserDB> database_;
  CcVariant users_;
};

// Whether node is an item of the console's present result list.
bool KsIsInResultPane(IConsole* console, const CKSToolsData& node);
