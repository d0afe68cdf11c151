// String ids of the names and texts the versionable part of a document reads and writes: the properties of its
// property set (the texts are the property names, their element type coded in), and the texts it shows.
#pragma once

#include <Base/Types.h>

namespace edm {

constexpr UINT kIdsVersionablePropertySet = 1105;     // "KSVersionablePropertySet"
constexpr UINT kIdsVersionNumber = 1101;              // "_PET2_REMOTE_VERSIONNUMBER"
constexpr UINT kIdsVersionName = 1103;                // "_PET2_REMOTE_VERSIONNAME"
constexpr UINT kIdsUnderRevisionBy = 1107;            // "_PET3_REMOTE_UNDERREVISIONBY"
constexpr UINT kIdsIsUnderRevision = 1109;            // "_PET3_REMOTE_ISUNDERREVISION"
constexpr UINT kIdsWorkPackage = 1112;                // "_PET3_REMOTE_WORKPACKAGE"
constexpr UINT kIdsContextPath = 1114;                // "_PET3_REMOTE_CONTEXTPATH"
constexpr UINT kIdsSubmitReleaseContext = 1115;       // "_PET2_REMOTE_SUBMITRELEASECONTEXT"
constexpr UINT kIdsSubmitReleasePerson = 1117;        // "_PET2_REMOTE_SUBMITRELEASEPERSON"
constexpr UINT kIdsSubmitReleaseDateTime = 1119;      // "_PET2_REMOTE_SUBMITRELEASEDATETIME"
constexpr UINT kIdsSubmitPerson = 1121;               // "_PET2_REMOTE_SUBMITPERSON"
constexpr UINT kIdsSubmitDateTime = 1123;             // "_PET2_REMOTE_SUBMITDATETIME"
constexpr UINT kIdsSubmittedFromToDoListOf = 1125;    // "_PET2_REMOTE_SUBMITTEDFROMWLOF"
constexpr UINT kIdsWorkPackagePath = 1127;            // "_PET3_REMOTE_WORKPACKAGEPATH"
constexpr UINT kIdsRootWorkPackagePath = 1129;        // "\"
constexpr UINT kIdsChanged = 1130;                    // "_PET2_REMOTE_CHANGED"
constexpr UINT kIdsWorkingCopyCreatedBy = 1131;       // "_PET3_REMOTE_WC_CREATEDBY"
constexpr UINT kIdsMainArea = 2809;                   // "Main Area"

}  // namespace edm
