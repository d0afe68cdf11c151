#include "CCompMgrNode.h"

#include "CKSToolsDataObject.h"
#include "CKSToolsRootNode.h"
#include "ClipboardFormats.h"
#include "NodeImages.h"

#include <Mgmtsnap/MgmtsnapIds.h>

#include <Com/ComBase.h>

namespace {

const NodeClass kCompMgrClass{kServicesAndApplicationsNodeType, 0, 0, 0, {}, 0, {}, 0, 0, {}};

}  // namespace

CCompMgrNode::CCompMgrNode(CKSToolsRootNode* root) : CKSToolsData(kCompMgrClass), root_(root) {
  setNames(u"Services and Applications", CString());
}

void CCompMgrNode::ReadMachineName(IDataObject* data) {
  std::vector<BYTE> bytes;
  constexpr size_t kBlock = 260;
  if (FAILED(CKSToolsDataObject::Read(data, ClipboardFormats::kMachineName, kBlock, &bytes))) bytes.assign(kBlock, 0);
  const auto* text = reinterpret_cast<const char16_t*>(bytes.data());
  size_t length = 0;
  while (length < kBlock / sizeof(char16_t) && text[length]) ++length;
  machineName_ = CString(text, static_cast<int>(length));
}

HRESULT CCompMgrNode::Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                             DATA_OBJECT_TYPES) {
  switch (event) {
    case MMCN_ADD_IMAGES:
      return KsAddNodeImages(reinterpret_cast<IImageList*>(arg));
    case MMCN_EXPAND: {
      if (root_->scopeItem().ID) return S_OK;
      ComPtr<IConsoleNameSpace> nameSpace;
      if (!context.console ||
          FAILED(context.console->QueryInterface(IID_IConsoleNameSpace, reinterpret_cast<void**>(&nameSpace))))
        return E_UNEXPECTED;
      SCOPEDATAITEM item = root_->scopeItem();
      item.mask |= SDI_PARENT;
      item.relativeID = static_cast<HSCOPEITEM>(param);
      if (SUCCEEDED(nameSpace->InsertItem(&item))) root_->scopeItem().ID = item.ID;
      root_->SetComputer(machineName_.IsEmpty() ? nullptr : machineName_.GetString(), context.console, true);
      return S_OK;
    }
    case MMCN_REMOVE_CHILDREN: {
      if (!root_->scopeItem().ID) return S_OK;
      root_->DeleteChildren(context.console);
      ComPtr<IConsoleNameSpace> nameSpace;
      if (context.console &&
          SUCCEEDED(context.console->QueryInterface(IID_IConsoleNameSpace, reinterpret_cast<void**>(&nameSpace))))
        nameSpace->DeleteItem(root_->scopeItem().ID, TRUE);
      root_->scopeItem().ID = 0;
      return S_OK;
    }
    default:
      return E_NOTIMPL;
  }
}

HRESULT CCompMgrNode::GetScopePaneInfo(SCOPEDATAITEM*) { return E_NOTIMPL; }
HRESULT CCompMgrNode::GetResultPaneInfo(RESULTDATAITEM*) { return E_NOTIMPL; }
HRESULT CCompMgrNode::AddMenuItems(IContextMenuCallback*, LONG*, DATA_OBJECT_TYPES) { return S_OK; }
HRESULT CCompMgrNode::SetControlbar(IControlbar*, IExtendControlbar*, ToolbarMap*) { return S_OK; }

HRESULT CCompMgrNode::ControlbarNotify(IControlbar*, IExtendControlbar*, ToolbarMap*, MMC_NOTIFY_TYPE event, LPARAM,
                                       LPARAM, const NodeContext&, DATA_OBJECT_TYPES) {
  return event == MMCN_SELECT || event == MMCN_BTN_CLICK ? S_OK : E_UNEXPECTED;
}

// Computer Management names its node type with braces.
HRESULT CCompMgrNode::FillData(USHORT format, std::vector<BYTE>* bytes) {
  if (format != ClipboardFormats::kNodeTypeText || !bytes) return CKSToolsData::FillData(format, bytes);
  const std::u16string text = CvGuidToString(kServicesAndApplicationsNodeType);
  const auto* begin = reinterpret_cast<const BYTE*>(text.c_str());
  bytes->assign(begin, begin + (text.size() + 1) * sizeof(char16_t));
  return S_OK;
}
