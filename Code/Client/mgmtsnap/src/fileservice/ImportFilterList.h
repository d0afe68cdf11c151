// The import filters of a computer as the tools library reads them: pairs of a mask and its description.
#pragma once

#include <Base/CString.h>
#include <Base/Types.h>

#include <utility>
#include <vector>

using ImportFilter = std::pair<CString, CString>;  // mask, description

// The computer's filters in their stored order; S_FALSE and none when it has no list; a failure to read.
HRESULT ReadImportFilterList(const char16_t* computer, std::vector<ImportFilter>* filters);
