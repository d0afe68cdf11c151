// The full-text catalog service, outside the system: it makes and removes the catalog that indexes a data
// store's content. Two classes answer it: the Windows-search one and the classic one; the server creates the
// one the data store's settings name, on the indexing computer when one is named.
#pragma once

#include <objsrv/KsomServer.h>

struct IKSFullTextCatalogService : IUnknown {
  // Makes the catalog named catalog on computer (empty: the service's own) in location, indexing indexRoot.
  virtual HRESULT CreateCatalog(BSTR catalog, BSTR computer, BSTR location, BSTR indexRoot) = 0;
  // Removes the catalog; HRESULT_FROM_WIN32(ERROR_NOT_FOUND) when there is none.
  virtual HRESULT DeleteCatalog(BSTR catalog, BSTR computer) = 0;
};

inline constexpr IID IID_IKSFullTextCatalogService = {
    0x41D4FF03, 0x3B5F, 0x4F8C, {0xA4, 0x9F, 0x3E, 0xE7, 0xAF, 0xB4, 0xA4, 0x63}};
inline constexpr CLSID CLSID_KSFullTextCatalogService = {
    0x4C510C93, 0x2457, 0x4878, {0x9A, 0xD0, 0x80, 0x57, 0x0F, 0x25, 0x61, 0xEF}};
inline constexpr CLSID CLSID_KSWindowsSearchCatalogService = {
    0x76750FD6, 0x0E85, 0x4C4D, {0xA3, 0x74, 0x29, 0xA1, 0x5C, 0x27, 0x77, 0x73}};
