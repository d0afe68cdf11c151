// String ids of the names the file-system part reads and writes (texts in the server's string table).
#pragma once

#include <Base/Types.h>

namespace edm {

constexpr UINT kIdsDocumentBase = 1000;         // "Document": base of a document's internal name
constexpr UINT kIdsFSObjectPropertySet = 1001;  // "KSFSObjectPropertySet"
constexpr UINT kIdsFolderBase = 1002;           // "Folder": base of a folder's internal name
constexpr UINT kIdsCreated = 1003;              // "_PET4_LOCAL_CREATED"
constexpr UINT kIdsCreatedBy = 1004;            // "_PET4_LOCAL_CREATEDBY"
constexpr UINT kIdsModified = 1008;             // "_PET1_LOCAL_MODIFIED"
constexpr UINT kIdsModifiedBy = 1006;           // "_PET1_LOCAL_MODIFIEDBY"
constexpr UINT kIdsSize = 1007;                 // "_PET2_LOCAL_SIZE"
constexpr UINT kIdsIsFolder = 1005;             // "_PET4_LOCAL_ISFOLDER"
constexpr UINT kIdsFileType = 1009;             // "_PET1_LOCAL_FILETYPE"
constexpr UINT kIdsImportedFrom = 1010;         // "_PET4_LOCAL_IMPORTEDFROM"
constexpr UINT kIdsArchive = 1011;              // "_PET2_LOCAL_ARCHIVE"
constexpr UINT kIdsImportedFromPath = 1012;     // "_PET4_LOCAL_IMPORTEDFROMPATH"
constexpr UINT kIdsViewerPropertySet = 1013;    // "KSViewerPropertySet"
constexpr UINT kIdsNewDocumentName = 1017;      // "New Document"
constexpr UINT kIdsNewFolderName = 1018;        // "New Folder"
constexpr UINT kIdsFolderFileType = 1023;       // "DAV folder object"

}  // namespace edm
