// COM base services that need no interface: the task allocator, GUID creation and the GUID text forms.
// Platform names and results; C linkage so that the functions can also be found by name.
#pragma once

#include <Base/Boundary.h>  // CvComBoundary, the boundary of interface methods and COM exports
#include <Base/Export.h>
#include <Base/Errors.h>
#include <Base/Guid.h>

#include <string>
#include <string_view>

CV_BEGIN_EXPORTS

struct IMalloc;

extern "C" {

// Task memory: blocks that one side of an interface allocates and the other frees. CoTaskMemAlloc(0) gives a
// valid block; CoTaskMemRealloc(p, 0) frees p and returns null; CoTaskMemFree(null) does nothing. Null on
// exhaustion (no exception).
LPVOID CoTaskMemAlloc(SIZE_T cb);
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
void CoTaskMemFree(LPVOID pv);
// The process's IMalloc over the task allocator (one shared object). dwMemContext must be 1 (MEMCTX_TASK),
// else E_INVALIDARG. The caller owns one reference on *ppMalloc.
HRESULT CoGetMalloc(DWORD dwMemContext, IMalloc** ppMalloc);

// A random version-4 GUID from the kernel's random source. E_POINTER for a null out pointer, E_FAIL when no
// random bytes can be had.
HRESULT CoCreateGuid(GUID* pguid);

// Writes "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper case) with its terminator and returns 39, or writes
// nothing and returns 0 when cchMax < 39, lpsz is null or the GUID's address is null.
INT StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, INT cchMax);
// The same text in CoTaskMemAlloc memory that the caller frees. E_OUTOFMEMORY, E_INVALIDARG for null out.
HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
// Only the braced 38-character form, either case, exact punctuation, else E_INVALIDARG; null text is IID_NULL.
HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid);
// The braced form, else the ProgID resolver when one is installed (its result is returned), else
// CO_E_CLASSSTRING. *pclsid is CLSID_NULL on failure. Null text is CLSID_NULL (S_OK).
HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);

// Resolves a ProgID to its CLSID (the runtime installs one that reads the registry). Returns S_OK or a failure
// such as CO_E_CLASSSTRING / REGDB_E_CLASSNOTREG.
typedef HRESULT (*CvProgIdResolver)(LPCOLESTR progId, CLSID* clsid);
// Installs (or with null removes) the process-wide resolver used by CLSIDFromString. Thread-safe.
void CvSetProgIdResolver(CvProgIdResolver resolver);
}

constexpr DWORD MEMCTX_TASK = 1;

// The braced upper-case text of a GUID (38 characters).
std::u16string CvGuidToString(REFGUID guid);
// Parses the braced 38-character form (either case). False, with *guid untouched, for anything else.
bool CvGuidFromString(std::u16string_view text, GUID* guid);

CV_END_EXPORTS
