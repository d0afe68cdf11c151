#include "CKSToolsComponent.h"

#include "CKSTools.h"
#include "SnapinStrings.h"

#include <Base/Boundary.h>
#include <Com/ComBase.h>

CKSToolsComponent::CKSToolsComponent(CKSTools* data) : data_(data), title_(SnapinTitle()) {}

CKSToolsComponent::~CKSToolsComponent() { ReleaseToolbars(); }

const CvInterfaceEntry* CKSToolsComponent::Table() {
  static const CvInterfaceEntry table[] = {CvEntryAs<CKSToolsComponent, IComponent>(IID_IUnknown),
                                           CvEntry<CKSToolsComponent, IComponent>(),
                                           CvEntry<CKSToolsComponent, IExtendPropertySheet>(),
                                           CvEntry<CKSToolsComponent, IExtendContextMenu>(),
                                           CvEntry<CKSToolsComponent, IExtendControlbar>(),
                                           CvEndEntry()};
  return table;
}

NodeContext CKSToolsComponent::Context() { return NodeContext{console_.Get(), data_.Get(), this}; }

void CKSToolsComponent::ReleaseToolbars() {
  if (controlbar_)
    for (auto& [id, toolbar] : toolbars_) controlbar_->Detach(toolbar.Get());
  toolbars_.clear();
}

HRESULT CKSToolsComponent::Initialize(IConsole* console) {
  if (!console) return E_POINTER;
  console_ = console;
  return S_OK;
}

HRESULT CKSToolsComponent::Notify(IDataObject* data, MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) {
  return CvComBoundary([&]() -> HRESULT {
    // A property change without a data object concerns the component data's tree.
    if (!data && event == MMCN_PROPERTY_CHANGE) return data_->Notify(nullptr, event, arg, param);
    if (!data) return E_POINTER;
    CKSToolsData* node = nullptr;
    DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
    const HRESULT hr = data_->ResolveNode(data, &node, &type);
    return FAILED(hr) ? hr : node->Notify(event, arg, param, Context(), type);
  });
}

HRESULT CKSToolsComponent::Destroy(MMC_COOKIE) {
  ReleaseToolbars();
  controlbar_ = nullptr;
  console_ = nullptr;
  return S_OK;
}

HRESULT CKSToolsComponent::QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES type, IDataObject** data) {
  return CvComBoundary([&]() -> HRESULT {
    if (!data) return E_POINTER;
    *data = nullptr;
    // Cookie 0 is the root's scope item, the component data's to answer; -1 stands for a multiple selection.
    if (cookie == 0 || cookie == -1) return E_UNEXPECTED;
    return data_->NodeOfCookie(cookie)->GetDataObject(data, type);
  });
}

HRESULT CKSToolsComponent::GetResultViewType(MMC_COOKIE cookie, LPOLESTR* viewType, LONG* options) {
  return CvComBoundary([&]() -> HRESULT {
    return data_->NodeOfCookie(cookie)->GetResultViewType(viewType, options, Context());
  });
}

HRESULT CKSToolsComponent::GetDisplayInfo(RESULTDATAITEM* item) {
  return CvComBoundary([&]() -> HRESULT {
    if (!item) return E_POINTER;
    return data_->NodeOfCookie(item->lParam)->GetResultPaneInfo(item);
  });
}

HRESULT CKSToolsComponent::CompareObjects(IDataObject*, IDataObject*) { return E_NOTIMPL; }

HRESULT CKSToolsComponent::CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle,
                                               IDataObject* data) {
  return data_->ForNode(data, [&](CKSToolsData* node, DATA_OBJECT_TYPES type) {
    return node->CreatePropertyPages(callback, handle, Context(), type);
  });
}

HRESULT CKSToolsComponent::QueryPagesFor(IDataObject* data) {
  return data_->ForNode(data, [&](CKSToolsData* node, DATA_OBJECT_TYPES type) {
    return node->QueryPagesFor(type);
  });
}

HRESULT CKSToolsComponent::AddMenuItems(IDataObject* data, IContextMenuCallback* callback, LONG* allowed) {
  return data_->ForNode(data, [&](CKSToolsData* node, DATA_OBJECT_TYPES type) {
    return node->AddMenuItems(callback, allowed, type);
  });
}

HRESULT CKSToolsComponent::Command(LONG command, IDataObject* data) {
  return data_->ForNode(data, [&](CKSToolsData* node, DATA_OBJECT_TYPES type) {
    return node->Command(command, Context(), type);
  });
}

HRESULT CKSToolsComponent::SetControlbar(IControlbar* controlbar) {
  ReleaseToolbars();
  controlbar_ = controlbar;
  return S_OK;
}

// MMCN_SELECT: arg the selection, param the data object; MMCN_BTN_CLICK: arg the data object, param the command.
HRESULT CKSToolsComponent::ControlbarNotify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) {
  return CvComBoundary([&]() -> HRESULT {
    auto* data = reinterpret_cast<IDataObject*>(event == MMCN_BTN_CLICK ? arg : param);
    CKSToolsData* node = nullptr;
    DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
    const HRESULT hr = data_->ResolveNode(data, &node, &type);
    if (FAILED(hr)) return hr;
    return node->ControlbarNotify(controlbar_.Get(), this, &toolbars_, event, arg, param, Context(), type);
  });
}
