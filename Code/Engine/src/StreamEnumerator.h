// StreamEnumerator: IKSEnumStreamEntries over a fixed list of (content ID, stream name), taken when the
// enumeration starts. Each entry hands out a read-only stream object; an entry whose file went away meanwhile
// comes with a null stream. Not thread-safe (one caller at a time).
#pragma once

#include "StreamFolder.h"

#include <Base/Errors.h>

#include <vector>

// The caller owns *ppv.
HRESULT StreamEnumeratorCreate(const StreamFolder& folder, std::vector<StreamFolder::Entry> entries, REFIID iid,
                               void** ppv);
