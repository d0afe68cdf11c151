// String ids of the names and markers the query builder compares with or puts into conditions. They are names of
// the schema and fixed markers, read from the program's own string table (KsEdmStrings.h); only "<no value>" is a
// word a user reads and types.
#pragma once

#include <Base/Types.h>

namespace edm {

constexpr UINT kIdsSearchDisplayName = 504;            // "_DISPLAYNAME" (in "CommonPropertySet", id 501)
constexpr UINT kIdsCurrentWorkArea = 511;              // "%CURRENTWORKAREA%"
constexpr UINT kIdsCurrentWorkPackagePath = 512;       // "%CURRENTWPCONTEXTPATH%"
constexpr UINT kIdsCurrentRepositoryPath = 513;        // "%CURRENTREPCONTEXTPATH%"
constexpr UINT kIdsFileSystemPropertySet = 1001;       // "KSFSObjectPropertySet"
constexpr UINT kIdsModifiedProperty = 1008;            // "_PET1_LOCAL_MODIFIED"
constexpr UINT kIdsNoValue = 2106;                     // "<no value>"
constexpr UINT kIdsContentSearchPropertySet = 3683;    // "KSContentSearchPropertySet"
constexpr UINT kIdsSearchDocumentContent = 3685;       // "_PET0_REMOTE_SEARCHDOCUMENTCONTENT"
constexpr UINT kIdsSearchMemoFields = 3687;            // "_PET0_REMOTE_SEARCHMEMOFIELDS"
constexpr UINT kIdsSearchTextAndMemoFields = 3689;     // "_PET0_REMOTE_SEARCHTEXTANDMEMOFIELDS"
constexpr UINT kIdsSearchTextAndAllContent = 3691;     // "_PET0_REMOTE_SEARCHTEXTANDALLCONTENT"

}  // namespace edm
