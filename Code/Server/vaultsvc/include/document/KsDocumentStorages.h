// String ids of the document class and of its storages: each id's text is the storage's name in the schema, the
// next id its display text.
#pragma once

#include <Base/Types.h>

namespace edm {

constexpr UINT kIdsDocumentClass = 1701;              // "KSDocument"
constexpr UINT kIdsContentStorage = 1800;             // "CONT"
constexpr UINT kIdsRedlineStorage = 1802;             // "REDLINE"
constexpr UINT kIdsThumbnailStorage = 1804;           // "THUMBNAIL"
constexpr UINT kIdsLogStorage = 1806;                 // "LOG"
constexpr UINT kIdsRenditionStorage = 3949;           // "REND"
constexpr UINT kIdsRenditionRedlinesStorage = 3951;   // "RENDRED"
constexpr UINT kIdsSecondRenditionStorage = 3991;     // "REND2"

}  // namespace edm
