// The members of an engine item set, read into a list in the set's order.
#pragma once

#include "CKSError.h"

#include <Engine/EngineQuery.h>

#include <vector>

// ids = every member of set; a failure of the set is taken over into error (ids then holds what was read).
HRESULT KsEngineSetIds(CKSError& error, IKSEngineQuery* set, std::vector<GUID>& ids);
