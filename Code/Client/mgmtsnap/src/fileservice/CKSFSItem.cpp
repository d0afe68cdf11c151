#include "CKSFSItem.h"

#include "CKSFSList.h"

#include <Com/ComBase.h>

CKSFSItem::CKSFSItem(const NodeClass& nodeClass, CKSFSList* list) : CKSToolsData(nodeClass), list_(list) {}

HRESULT CKSFSItem::Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                          DATA_OBJECT_TYPES type) {
  switch (event) {
    case MMCN_DBLCLICK: {
      // The console opens the properties, the default verb.
      ComPtr<IConsoleVerb> verbs;
      if (context.console && SUCCEEDED(context.console->QueryConsoleVerb(&verbs)) && verbs)
        verbs->SetDefaultVerb(MMC_VERB_PROPERTIES);
      return S_FALSE;
    }
    case MMCN_DELETE:
      return OnDelete(context);
    case MMCN_SHOW:
      if (arg && context.console) InsertColumns(context.console);
      return S_OK;
    default:
      return CKSToolsData::Notify(event, arg, param, context, type);
  }
}

bool CKSFSItem::IsCommandEnabled(LONG command) const { return list_->IsCommandEnabled(command); }

HRESULT CKSFSItem::OnRefresh(const NodeContext& context) {
  list_->ListChanged(context.console);
  return S_OK;
}

HRESULT CKSFSItem::OnCommand(LONG command, const NodeContext& context) { return list_->RunCommand(command, context); }
