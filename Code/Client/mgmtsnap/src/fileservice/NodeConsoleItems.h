// A node's items in the console: whether it is a result item of the current view, and showing its texts anew in
// the scope tree and the result list after it changed.
#pragma once

#include "CKSToolsData.h"

// 0 and the item's id when the result pane of the console's current view holds node; 1 when it does not (or there
// is no console).
int KsFindResultItem(const CKSToolsData* node, IConsole* console, HRESULTITEM* itemId = nullptr);
// Sets the node's scope item and result item again (where the console has them), so their texts are asked anew.
void KsUpdateNodeItems(CKSToolsData* node, IConsole* console);
