// String ids of the names the search query classes read and write: their property sets, classes, properties and
// the bases of generated names (texts in KsEdmStrings.cpp).
#pragma once

#include <Base/Types.h>

namespace edm {

// Document search queries (the property set is the document filter base's, KsDocTypeIds.h).
inline constexpr UINT kIdsSearchQueryDisplayBaseName = 2701;     // "New Search Query"
inline constexpr UINT kIdsStoredSearchQueryClass = 2702;         // "KSStoredSearchQuery"
inline constexpr UINT kIdsSearchQueryBaseName = 2707;            // "SearchQuery"
inline constexpr UINT kIdsGlobalSearchQueryClass = 3619;         // "KSGlobalSearchQuery"
// Stored folder search queries.
inline constexpr UINT kIdsFolderSearchQueryPropertySet = 8068;   // "KSFolderSearchQueryPropertySet"
inline constexpr UINT kIdsFolderSearchQueryBaseName = 8070;      // "KSFolderSearchQuery"
inline constexpr UINT kIdsFolderSearchQueryDisplayBaseName = 8071;  // "New Folder Search Query"
inline constexpr UINT kIdsFolderSearchQueryClass = 8072;         // "KSFolderSearchQuery"
// Reports.
inline constexpr UINT kIdsReportClass = 3627;                    // "KSReport"
inline constexpr UINT kIdsReportPropertySet = 3629;              // "KSReportPropertySet"
inline constexpr UINT kIdsReportBaseName = 3631;                 // "Report"
inline constexpr UINT kIdsReportDisplayBaseName = 3632;          // "New Report"
// Navigation views and levels.
inline constexpr UINT kIdsNavigationViewPropertySet = 2000;      // "KSNavigationViewPropertySet"
inline constexpr UINT kIdsNavigationViewClass = 2001;            // "KSNavigationView"
inline constexpr UINT kIdsNavigationViewDisplayBaseName = 2002;  // "New Navigation View"
inline constexpr UINT kIdsNavigationViewBaseName = 2003;         // "NavigationView"
inline constexpr UINT kIdsNavigationLevelPropertySet = 2200;     // "KSNavigationLevelPropertySet"
inline constexpr UINT kIdsNavigationLevelClass = 2201;           // "KSNavigationLevel"
inline constexpr UINT kIdsNavigationLevelDisplayBaseName = 2202; // "New Navigation Level"
inline constexpr UINT kIdsNavigationLevelBaseName = 2205;        // "NavigationLevel"
inline constexpr UINT kIdsPropertyDefPropertySet = 503;          // "PropertyDefPropertySet"
// Properties of the search query classes and navigation views.
inline constexpr UINT kIdsWildcard = 6900;                       // "_PET2_LOCAL_WILDCARD"
inline constexpr UINT kIdsSearchArea = 6901;                     // "_PET2_LOCAL_SEARCHAREA"
inline constexpr UINT kIdsLimitToFolderPath = 6902;              // "_PET2_LOCAL_LIMITTOFOLDERPATH"
inline constexpr UINT kIdsChangedSince = 6903;                   // "_PET2_LOCAL_INCDOCSCHANGEDSINCE"
inline constexpr UINT kIdsIncludeHybridParts = 6904;             // "_PET2_LOCAL_INCLUDEHYBRIDPARTS"
inline constexpr UINT kIdsContextGlobal = 6905;                  // "_PET2_LOCAL_CONTEXTGLOBAL"
inline constexpr UINT kIdsSortOn = 6906;                         // "_PET2_LOCAL_SORTON"
inline constexpr UINT kIdsPublished = 6907;                      // "_PET2_LOCAL_PUBLISHED"
inline constexpr UINT kIdsCaption = 6908;                        // "_PET2_LOCAL_CAPTION"
inline constexpr UINT kIdsAllowQuickSearch = 6909;               // "_PET2_LOCAL_ALLOWQUICKSEARCH"
inline constexpr UINT kIdsDefaultQuickSearchOperator = 6910;     // "_PET2_LOCAL_DEFQSOPERATOR"
inline constexpr UINT kIdsShowPropertyFilters = 6911;            // "_PET2_LOCAL_SHOWPROPFILTERS"
inline constexpr UINT kIdsEditPropertyFilters = 6912;            // "_PET2_LOCAL_EDITPROPFILTERS"
inline constexpr UINT kIdsExcludeBasicFolders = 6913;            // "_PET2_LOCAL_EXCLUDE_KSFOLDER"
inline constexpr UINT kIdsFolderFilterLogicalOr = 6914;          // "_PET2_LOCAL_LOGICALOR"
inline constexpr UINT kIdsAllowHistoryMode = 6915;               // "_PET2_LOCAL_ALLOWHISTORYMODE"
inline constexpr UINT kIdsFlexibleDepth = 6916;                  // "_PET2_LOCAL_FLEXIBLEDEPTH"
inline constexpr UINT kIdsLevelIconIndex = 6917;                 // "_PET2_LOCAL_ICONINDEX"
inline constexpr UINT kIdsIncludeNotCategorised = 6918;          // "_PET2_LOCAL_INCLUDENOTCATEGORISED"
inline constexpr UINT kIdsCalculatedColumns = 6919;              // "_PET2_LOCAL_CALCULATEDCOLUMNS"
inline constexpr UINT kIdsHeaderExpression = 6920;               // "_PET2_LOCAL_HEADEREXPRESSION"
inline constexpr UINT kIdsRowExpression = 6921;                  // "_PET2_LOCAL_ROWEXPRESSION"
inline constexpr UINT kIdsFooterExpression = 6922;               // "_PET2_LOCAL_FOOTEREXPRESSION"
inline constexpr UINT kIdsNameExpression = 6923;                 // "_PET2_LOCAL_NAMEEXPRESSION"
inline constexpr UINT kIdsSeparatorChar = 6924;                  // "_PET2_LOCAL_SEPARATORCHAR"
inline constexpr UINT kIdsQuoteChar = 6925;                      // "_PET2_LOCAL_QUOTECHAR"

}  // namespace edm
