#include "CKSToolsContainerNode.h"

#include "MgmtsnapResIds.h"
#include "NodeImages.h"
#include "SnapinStrings.h"

#include <Com/ComBase.h>

#include <algorithm>

CKSToolsContainerNode::~CKSToolsContainerNode() { DeleteChildren(nullptr); }

void CKSToolsContainerNode::AppendChild(std::unique_ptr<CKSToolsData> child) { children_.push_back(std::move(child)); }

void CKSToolsContainerNode::DeleteChildren(IConsole* console) {
  ComPtr<IResultData> results;
  ComPtr<IConsoleNameSpace> nameSpace;
  if (console) {
    console->QueryInterface(IID_IResultData, reinterpret_cast<void**>(&results));
    console->QueryInterface(IID_IConsoleNameSpace, reinterpret_cast<void**>(&nameSpace));
  }
  // The list is taken whole (erasing its front child by child moved the rest each time: quadratic for long lists);
  // the children are still let go first to last, and while one is deleted the node holds none of them.
  std::vector<std::unique_ptr<CKSToolsData>> children = std::move(children_);
  children_.clear();
  for (std::unique_ptr<CKSToolsData>& child : children) {
    if (results && child->resultItem().itemID) results->DeleteItem(child->resultItem().itemID, 0);
    if (nameSpace && child->scopeItem().ID) nameSpace->DeleteItem(child->scopeItem().ID, TRUE);
    child->resultItem().itemID = 0;
    child->scopeItem().ID = 0;
    child.reset();
  }
}

bool CKSToolsContainerNode::IsChildScopeItem(HSCOPEITEM id) const {
  return std::any_of(children_.begin(), children_.end(),
                     [id](const std::unique_ptr<CKSToolsData>& child) { return child->scopeItem().ID == id; });
}

CKSToolsData* CKSToolsContainerNode::ChildOf(LPARAM cookie) const {
  for (const auto& child : children_)
    if (child->cookie() == cookie) return child.get();
  return nullptr;
}

HRESULT CKSToolsContainerNode::SyncScopeItems(IConsole* console) {
  ComPtr<IConsoleNameSpace> nameSpace;
  if (!console || FAILED(console->QueryInterface(IID_IConsoleNameSpace, reinterpret_cast<void**>(&nameSpace))))
    return E_UNEXPECTED;
  const HSCOPEITEM self = scopeItem().ID;
  HSCOPEITEM item = 0;
  MMC_COOKIE cookie = 0;
  HRESULT found = nameSpace->GetChildItem(self, &item, &cookie);
  while (SUCCEEDED(found) && item) {
    if (!IsChildScopeItem(item)) {
      nameSpace->DeleteItem(item, TRUE);
      found = nameSpace->GetChildItem(self, &item, &cookie);
      continue;
    }
    found = nameSpace->GetNextItem(item, &item, &cookie);
  }
  HRESULT hr = S_OK;
  for (const auto& child : children_) {
    if (child->scopeItem().ID) continue;
    SCOPEDATAITEM inserted = child->scopeItem();
    inserted.mask |= SDI_PARENT;
    inserted.relativeID = self;
    hr = nameSpace->InsertItem(&inserted);
    if (SUCCEEDED(hr)) child->scopeItem().ID = inserted.ID;
  }
  return hr;
}

HRESULT CKSToolsContainerNode::SyncResultItems(IConsole* console) {
  ComPtr<IResultData> results;
  if (!console || FAILED(console->QueryInterface(IID_IResultData, reinterpret_cast<void**>(&results))))
    return E_UNEXPECTED;
  for (bool restart = true; restart;) {
    restart = false;
    RESULTDATAITEM item{};
    item.mask = RDI_STATE | RDI_PARAM | RDI_INDEX;
    item.nIndex = -1;
    while (results->GetNextItem(&item) == S_OK && item.nIndex >= 0) {
      if (!item.bScopeItem && !ChildOf(item.lParam)) {
        results->DeleteItem(item.itemID, 0);
        restart = true;
        break;
      }
    }
  }
  HRESULT hr = S_OK;
  for (const auto& child : children_) {
    if (child->resultItem().itemID) continue;
    RESULTDATAITEM inserted = child->resultItem();
    hr = results->InsertItem(&inserted);
    if (SUCCEEDED(hr)) child->resultItem().itemID = inserted.itemID;
  }
  ComPtr<IConsole2> console2;
  if (SUCCEEDED(console->QueryInterface(IID_IConsole2, reinterpret_cast<void**>(&console2)))) {
    CString status;
    status.Format(LoadSnapinString(kIdsItemsStatus), static_cast<int>(children_.size()));
    console2->SetStatusText(const_cast<LPOLESTR>(status.GetString()));
  }
  return hr;
}

void CKSToolsContainerNode::NotifyChildrenPropertyChange(const NodeContext& context) {
  for (const auto& child : children_) child->Notify(MMCN_PROPERTY_CHANGE, 0, 0, context, CCT_UNINITIALIZED);
}

HRESULT CKSToolsContainerNode::ShowErrorText(IConsole* console) {
  ComPtr<IUnknown> view;
  ComPtr<IMessageView> message;
  if (console && SUCCEEDED(console->QueryResultView(&view)) && view &&
      SUCCEEDED(view->QueryInterface(IID_IMessageView, reinterpret_cast<void**>(&message)))) {
    message->Clear();
    message->SetTitleText((SnapinTitle() + u" x64").GetString());
    message->SetBodyText(errorText_.GetString());
    message->SetIcon(Icon_Error);
  }
  return S_OK;
}

HRESULT CKSToolsContainerNode::Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                                      DATA_OBJECT_TYPES type) {
  switch (event) {
    case MMCN_ADD_IMAGES:
      return KsAddNodeImages(reinterpret_cast<IImageList*>(arg));
    case MMCN_EXPAND:
      scopeItem().ID = static_cast<HSCOPEITEM>(param);
      return S_OK;
    case MMCN_REFRESH:
      errorText_.Empty();
      return OnRefresh(context);
    case MMCN_SHOW:
      if (arg && !errorText_.IsEmpty()) return ShowErrorText(context.console);
      if (!arg)
        for (const auto& child : children_) child->resultItem().itemID = 0;
      return CKSToolsData::Notify(event, arg, param, context, type);
    case MMCN_LISTPAD: {
      if (!arg) return S_OK;
      ComPtr<IImageList> images;
      if (context.console && SUCCEEDED(context.console->QueryResultImageList(&images))) KsAddNodeImages(images.Get());
      OnShow(context);
      return SyncResultItems(context.console);
    }
    default:
      return CKSToolsData::Notify(event, arg, param, context, type);
  }
}

HRESULT CKSToolsContainerNode::GetScopePaneInfo(SCOPEDATAITEM* item) {
  const HRESULT hr = CKSToolsData::GetScopePaneInfo(item);
  if (SUCCEEDED(hr) && (item->mask & SDI_CHILDREN)) item->cChildren = static_cast<int>(children_.size());
  return hr;
}

HRESULT CKSToolsContainerNode::GetResultViewType(LPOLESTR* viewType, LONG* options, const NodeContext& context) {
  if (!viewType || !options) return E_POINTER;
  PrepareView(context);
  if (errorText_.IsEmpty()) return CKSToolsData::GetResultViewType(viewType, options, context);
  *viewType = TaskMemoryText(CString(CvGuidToString(CLSID_MessageView)));
  *options = MMC_VIEW_OPTIONS_NONE;
  return S_OK;
}
