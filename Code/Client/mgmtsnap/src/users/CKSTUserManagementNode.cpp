#include "CKSTUserManagementNode.h"

#include "CGroupList.h"
#include "CKSToolsRootNode.h"
#include "CUserList.h"
#include "MgmtsnapResIds.h"
#include "SnapinStrings.h"
#include "UserDatabaseGuard.h"
#include "UserIds.h"
#include "WaitCursor.h"

#include <Console/PropertyChange.h>
#include <Ksl/UserTables.h>
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsMessages.h>
#include <objsrv/KsomServer.h>
#include <userdb/UserDatabaseProvider.h>

#include <Base/LocalMemory.h>
#include <Com/ComBase.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>

namespace {

const NodeClass kUserManagementClass{kUserManagementNodeType,
                                     kIdsUserManagementName,
                                     kIdsUserManagementDescription,
                                     kImageUserManagementNode,
                                     {},
                                     0,
                                     {},
                                     kVerbProperties | kVerbRefresh,
                                     kHelpUserManagement,
                                     {{kIdsColumnName, 200}, {kIdsColumnDescription, 350}}};

}  // namespace

bool KsIsInResultPane(IConsole* console, const CKSToolsData& node) {
  ComPtr<IResultData> results;
  if (!console || FAILED(console->QueryInterface(IID_IResultData, reinterpret_cast<void**>(&results)))) return false;
  HRESULTITEM item = 0;
  return results->FindItemByLParam(node.cookie(), &item) == S_OK && item;
}

CKSTUserManagementNode::CKSTUserManagementNode(CKSToolsRootNode* root)
    : CServiceNode(kUserManagementClass, root, nullptr) {
  UpdateStatus(nullptr);
  setErrorText(CString());
  AppendChild(std::make_unique<CUserList>(this));
  AppendChild(std::make_unique<CGroupList>(this));
}

CKSTUserManagementNode::~CKSTUserManagementNode() {
  DeleteChildren(nullptr);
  users_.Clear();
  Disconnect();
}

void CKSTUserManagementNode::SetConnectionError(DWORD message, HRESULT result) {
  ComPtr<IErrorInfo> error;
  GetErrorInfo(0, &error);
  LPWSTR text = KsToolsFormatMessage(message, result, error.Get(), nullptr, root()->computerArgument(), nullptr,
                                     nullptr, nullptr, nullptr, nullptr, 0, nullptr);
  setErrorText(text ? CString(text) : CString());
  LocalFree(text);
}

ComPtr<DKSServer> CKSTUserManagementNode::GetServer(bool reconnect) {
  if (reconnect) Disconnect();
  if (!server_) {
    const HRESULT hr = KsToolsConnectToServer(root()->computerArgument(), &server_);
    if (FAILED(hr) || !server_) {
      server_.Reset();
      SetConnectionError(KSTOOLS_W_CANNOTCONNECT, FAILED(hr) ? hr : E_NOINTERFACE);
    }
  }
  return server_;
}

namespace {

// The user database is the one the server hosts, made in the server's process: what the console changes there the
// server sees at once, and the server decides who may change it. The in-process face answers where the server
// object lives in this process; a server in another process (this computer's or another's) answers its automation
// face.
HRESULT CreateServerUserDatabase(DKSServer* server, IUnknown** object) {
  if (!server) return E_NOINTERFACE;
  ComPtr<IKSServer8> inProcess;
  if (SUCCEEDED(server->QueryInterface(IID_IKSServer8, reinterpret_cast<void**>(&inProcess))))
    return inProcess->CreateUserDatabaseObject(object);
  ComPtr<DKSServer10> remote;
  if (SUCCEEDED(server->QueryInterface(IID_DKSServer10, reinterpret_cast<void**>(&remote))))
    return remote->CreateUserDatabase(object);
  return E_NOINTERFACE;
}

}  // namespace

ComPtr<IICUserDB> CKSTUserManagementNode::GetUserDatabase(bool reconnect) {
  if (reconnect) Disconnect();
  if (database_) return database_;
  ComPtr<IUnknown> object;
  HRESULT hr = CreateServerUserDatabase(GetServer(false).Get(), &object);
  if (SUCCEEDED(hr)) hr = object ? object->QueryInterface(IID_IICUserDB, reinterpret_cast<void**>(&database_))
                                 : E_NOINTERFACE;
  if (FAILED(hr)) {
    database_.Reset();
    SetConnectionError(KSTOOLS_E_CANNOTCONNECTUSERDB, hr);
  }
  return database_;
}

const CcVariant& CKSTUserManagementNode::GetUserTable(DWORD flags) {
  if (!(flags & kFreshTable) && (V_VT(&users_) & VT_ARRAY)) return users_;
  WaitCursor wait;
  users_.Clear();
  ComPtr<IICUserDB> database = GetUserDatabase(false);
  if (!database) return users_;
  UserDatabaseGuard guard(nullptr);
  guard.Check(KSL::GetUsers(database.Get(), nullptr, &users_, flags & ~kFreshTable));
  return users_;
}

void CKSTUserManagementNode::Disconnect() {
  database_.Reset();
  server_.Reset();
}

// There is no service to ask: the state stays "stopped" and the status text "Not available" (ColumnText); only the
// node's items are shown again.
void CKSTUserManagementNode::UpdateStatus(IConsole* console) {
  WaitCursor wait;
  RefreshItemTexts(console);
}

CString CKSTUserManagementNode::ColumnText(int column) const {
  return column == 2 ? LoadSnapinString(kIdsNotAvailable) : CKSToolsContainerNode::ColumnText(column);
}

void CKSTUserManagementNode::RefreshView(IConsole* console) {
  Disconnect();
  if (!console) return;
  if (KsIsInResultPane(console, *this)) {
    root()->CreateChildren(console);
  } else {
    console->SelectScopeItem(scopeItem().ID);
  }
}

// The two lists are the node's scope children: they are there as soon as the node is expanded.
HRESULT CKSTUserManagementNode::Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                                       DATA_OBJECT_TYPES type) {
  const HRESULT hr = CServiceNode::Notify(event, arg, param, context, type);
  if (event == MMCN_EXPAND && arg) return SyncScopeItems(context.console);
  return hr;
}

HRESULT CKSTUserManagementNode::OnShow(const NodeContext& context) {
  if (!context.console) return S_OK;
  InsertColumns(context.console);
  return SyncScopeItems(context.console);
}

HRESULT CKSTUserManagementNode::OnRefresh(const NodeContext& context) {
  RefreshView(context.console);
  return S_OK;
}

HRESULT CKSTUserManagementNode::OnPropertyChange(const NodeContext& context) {
  Disconnect();
  UpdateStatus(context.console);
  return S_OK;
}

// The node answers that it has pages (the Properties verb is on) but adds none, so no sheet opens.
HRESULT CKSTUserManagementNode::CreatePropertyPages(IPropertySheetCallback*, LONG_PTR handle, const NodeContext&,
                                                    DATA_OBJECT_TYPES) {
  if (handle) MMCFreeNotifyHandle(handle);
  return S_FALSE;
}

HRESULT CKSTUserManagementNode::QueryPagesFor(DATA_OBJECT_TYPES) { return S_OK; }
