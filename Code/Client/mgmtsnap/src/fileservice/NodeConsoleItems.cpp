#include "NodeConsoleItems.h"

#include <Com/ComBase.h>

int KsFindResultItem(const CKSToolsData* node, IConsole* console, HRESULTITEM* itemId) {
  ComPtr<IResultData> results;
  if (!node || !console || FAILED(console->QueryInterface(IID_IResultData, reinterpret_cast<void**>(&results))))
    return 1;
  HRESULTITEM found = 0;
  if (results->FindItemByLParam(node->cookie(), &found) != S_OK || !found) return 1;
  if (itemId) *itemId = found;
  return 0;
}

void KsUpdateNodeItems(CKSToolsData* node, IConsole* console) {
  if (!node || !console) return;
  ComPtr<IConsoleNameSpace> nameSpace;
  if (node->scopeItem().ID &&
      SUCCEEDED(console->QueryInterface(IID_IConsoleNameSpace, reinterpret_cast<void**>(&nameSpace)))) {
    SCOPEDATAITEM item{};
    item.mask = SDI_STR;
    item.displayname = MMC_CALLBACK;
    item.ID = node->scopeItem().ID;
    nameSpace->SetItem(&item);
  }
  ComPtr<IResultData> results;
  if (node->resultItem().itemID &&
      SUCCEEDED(console->QueryInterface(IID_IResultData, reinterpret_cast<void**>(&results)))) {
    RESULTDATAITEM item{};
    item.mask = RDI_STR;
    item.str = MMC_CALLBACK;
    item.itemID = node->resultItem().itemID;
    results->SetItem(&item);
    results->UpdateItem(item.itemID);
  }
}
