#include "CServiceNode.h"

#include "CKSToolsRootNode.h"
#include "MgmtsnapResIds.h"
#include "PageCreators.h"
#include "SnapinStrings.h"
#include "WaitCursor.h"

#include <KsTools/KsToolsUtilities.h>

#include <Com/ComBase.h>

namespace {

// The parameter of a property change forwarded to the sibling service nodes (so it is not forwarded again).
constexpr LPARAM kForwardedChange = 0xFFFF;

}  // namespace

UINT KsServiceStateStringId(DWORD state) {
  static const UINT kIds[] = {636, 635, 642, 667, 634, 668, 641, 640};
  return kIds[state < 8 ? state : 0];
}

CServiceNode::CServiceNode(const NodeClass& nodeClass, CKSToolsRootNode* root, const char16_t* serviceName)
    : CKSToolsContainerNode(nodeClass), root_(root), serviceName_(serviceName) {}

void CServiceNode::UpdateStatus(IConsole* console) {
  WaitCursor wait;
  DWORD state = kStopped;
  const HRESULT hr = KsToolsGetServiceState(root_->computerArgument(), serviceName_, &state);
  state_ = SUCCEEDED(hr) ? state : kStopped;
  statusText_ = LoadSnapinString(SUCCEEDED(hr) ? KsServiceStateStringId(state) : kIdsNotAvailable);
  RefreshItemTexts(console);
}

HRESULT CServiceNode::Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                             DATA_OBJECT_TYPES type) {
  if (event == MMCN_PROPERTY_CHANGE && param != kForwardedChange && !forwarding_) {
    forwarding_ = true;
    for (const auto& sibling : root_->children())
      if (sibling.get() != this) sibling->Notify(MMCN_PROPERTY_CHANGE, arg, kForwardedChange, context, type);
    forwarding_ = false;
  }
  return CKSToolsContainerNode::Notify(event, arg, param, context, type);
}

HRESULT CServiceNode::OnPropertyChange(const NodeContext& context) {
  UpdateStatus(context.console);
  return S_OK;
}

CString CServiceNode::ColumnText(int column) const {
  return column == 2 ? statusText_ : CKSToolsContainerNode::ColumnText(column);
}

HRESULT CServiceNode::CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext&,
                                          DATA_OBJECT_TYPES type) {
  ComPtr<IDataObject> data;
  GetDataObject(&data, type);
  KsAddPage(callback, KsCreateServicePage(root_->computerArgument(), serviceName_, data.Get(), handle, true));
  return S_OK;
}

HRESULT CServiceNode::QueryPagesFor(DATA_OBJECT_TYPES) { return S_OK; }
