#include "CContextMenuCallback.h"

#include <Base/Boundary.h>

const CvInterfaceEntry* CContextMenuCallback::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CContextMenuCallback, IContextMenuCallback>(), CvEndEntry()};
  return table;
}

HRESULT CContextMenuCallback::AddItem(CONTEXTMENUITEM* item) {
  return CvComBoundary([&]() -> HRESULT {
    if (!item) return E_POINTER;
    LONG needed = 0;
    switch (item->lInsertionPointID) {
      case CCM_INSERTIONPOINTID_PRIMARY_TOP:
        needed = CCM_INSERTIONALLOWED_TOP;
        break;
      case CCM_INSERTIONPOINTID_PRIMARY_NEW:
        needed = CCM_INSERTIONALLOWED_NEW;
        break;
      case CCM_INSERTIONPOINTID_PRIMARY_TASK:
        needed = CCM_INSERTIONALLOWED_TASK;
        break;
      case CCM_INSERTIONPOINTID_PRIMARY_VIEW:
        needed = CCM_INSERTIONALLOWED_VIEW;
        break;
      default:
        return E_INVALIDARG;
    }
    // A snap-in that adds where the console did not allow it is told so, as the item would not appear.
    if (!(allowed_ & needed)) return E_FAIL;
    Item added;
    added.name = item->strName ? QString::fromUtf16(item->strName) : QString();
    added.status = item->strStatusBarText ? QString::fromUtf16(item->strStatusBarText) : QString();
    added.command = item->lCommandID;
    added.insertionPoint = item->lInsertionPointID;
    added.flags = item->fFlags;
    items_.push_back(added);
    return S_OK;
  });
}
