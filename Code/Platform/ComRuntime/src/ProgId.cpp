// ProgIDs: HKCR\<ProgID>\CLSID (and \CurVer) one way, HKCR\CLSID\{clsid}\ProgID the other. Loading this library
// installs the registry lookup as CLSIDFromString's ProgID resolver.
#include <ComRuntime/Activation.h>

#include "ActivationRegistry.h"

#include <Com/ComBase.h>

#include <string>

namespace {

// A ProgID is one registry key name below HKCR: not empty, at most 255 characters, no "\" (which would reach
// other keys) and not itself a braced CLSID text.
bool WellFormed(const std::u16string& progId) {
  return !progId.empty() && progId.size() <= 255 && progId.find(u'\\') == std::u16string::npos &&
         progId[0] != u'{';
}

// The CLSID under HKCR\<progId>\CLSID; false when absent or malformed.
bool DirectClsid(const std::u16string& progId, CLSID* clsid) {
  std::u16string text;
  return CvRegReadText(HKEY_CLASSES_ROOT, progId + u"\\CLSID", nullptr, &text) && CvGuidFromString(text, clsid);
}

HRESULT Resolve(const std::u16string& progId, CLSID* clsid) {
  if (!WellFormed(progId)) return CO_E_CLASSSTRING;
  if (DirectClsid(progId, clsid)) return S_OK;
  std::u16string current;
  if (CvRegReadText(HKEY_CLASSES_ROOT, progId + u"\\CurVer", nullptr, &current) && WellFormed(current) &&
      DirectClsid(current, clsid))
    return S_OK;
  return CO_E_CLASSSTRING;
}

HRESULT ResolveForClsidFromString(LPCOLESTR progId, CLSID* clsid) { return CLSIDFromProgID(progId, clsid); }

// Installs the resolver when the library is loaded (and removes it when unloaded).
struct ResolverInstaller {
  ResolverInstaller() { CvSetProgIdResolver(&ResolveForClsidFromString); }
  ~ResolverInstaller() { CvSetProgIdResolver(nullptr); }
};
const ResolverInstaller g_installer;

}  // namespace

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  if (!lpclsid) return E_INVALIDARG;
  *lpclsid = CLSID_NULL;
  if (!lpszProgID) return E_INVALIDARG;
  return CvComBoundary([&] {
    CLSID found = CLSID_NULL;
    HRESULT hr = Resolve(lpszProgID, &found);
    if (SUCCEEDED(hr)) *lpclsid = found;
    return hr;
  });
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  return CvComBoundary([&] {
    std::u16string progId;
    if (!CvRegReadText(HKEY_CLASSES_ROOT, u"CLSID\\" + CvGuidToString(clsid) + u"\\ProgID", nullptr, &progId) ||
        progId.empty())
      return REGDB_E_CLASSNOTREG;
    const size_t bytes = (progId.size() + 1) * sizeof(char16_t);
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!out) return E_OUTOFMEMORY;
    std::char_traits<char16_t>::copy(out, progId.c_str(), progId.size() + 1);
    *lplpszProgID = out;
    return S_OK;
  });
}
