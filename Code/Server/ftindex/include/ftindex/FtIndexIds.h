// The class IDs of the full-text index service and where its settings live.
#pragma once

#include <Base/Guid.h>

// The query classes: {10EE3762-E66E-41B8-80F3-BFA3A63A8140} and {DF0C5397-9C86-4802-A15F-87FB023B0785} (the
// vault server picks one by its data store's setting; both search the same index).
inline constexpr CLSID CLSID_ContentIndexQuery = {0x10EE3762, 0xE66E, 0x41B8, {0x80, 0xF3, 0xBF, 0xA3, 0xA6, 0x3A, 0x81, 0x40}};
inline constexpr CLSID CLSID_ContentIndexQueryByCatalog = {0xDF0C5397, 0x9C86, 0x4802, {0xA1, 0x5F, 0x87, 0xFB, 0x02, 0x3B, 0x07, 0x85}};
// The content-indexing service {C78AD1EA-C37E-450B-8241-FB463BA28507}.
inline constexpr CLSID CLSID_ContentIndexingService = {0xC78AD1EA, 0xC37E, 0x450B, {0x82, 0x41, 0xFB, 0x46, 0x3B, 0xA2, 0x85, 0x07}};

// HKLM: the service's settings; under "Sources" a value named after a data store holds the class ID of that
// data store's document source (IContentIndexSource).
inline constexpr const char16_t kFtIndexSettingsKey[] = u"SOFTWARE\\Corvana\\ContentIndex";
inline constexpr const char16_t kFtIndexSourcesKey[] = u"SOFTWARE\\Corvana\\ContentIndex\\Sources";
// Under "Catalogs" a value named after a catalog holds the name of the data store it indexes; a catalog without
// one is the data store of that name.
inline constexpr const char16_t kFtIndexCatalogsKey[] = u"SOFTWARE\\Corvana\\ContentIndex\\Catalogs";
inline constexpr const char16_t kFtIndexServiceName[] = u"CvContentIndex";
// Result batches: as many IDs as the vault server's client reads at once.
inline constexpr unsigned kFtIndexBatch = 1024;
