// CoTreatAsClass / CoGetTreatAsClass: emulation of one class by another, kept in HKCR\CLSID\{old}\TreatAs.
// Activation through the registry follows it (see FromModule in Activation.cpp).
#include <ComRuntime/Activation.h>

#include "ActivationRegistry.h"

#include <Com/ComBase.h>

namespace {

std::u16string ClassKey(REFCLSID clsid) { return u"CLSID\\" + CvGuidToString(clsid); }

}  // namespace

HRESULT CoTreatAsClass(REFCLSID clsidOld, REFCLSID clsidNew) {
  return CvComBoundary([&]() -> HRESULT {
    const std::u16string key = ClassKey(clsidOld);
    if (!CvRegKeyExists(HKEY_CLASSES_ROOT, key)) return REGDB_E_CLASSNOTREG;
    const std::u16string treatAs = key + u"\\TreatAs";
    if (clsidNew == CLSID_NULL || clsidNew == clsidOld) {
      const LSTATUS status = RegDeleteKeyW(HKEY_CLASSES_ROOT, treatAs.c_str());
      return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : REGDB_E_WRITEREGDB;
    }
    return CvRegWriteText(HKEY_CLASSES_ROOT, treatAs, nullptr, CvGuidToString(clsidNew)) ? S_OK
                                                                                        : REGDB_E_WRITEREGDB;
  });
}

HRESULT CoGetTreatAsClass(REFCLSID clsidOld, LPCLSID pClsidNew) {
  if (!pClsidNew) return E_INVALIDARG;
  *pClsidNew = clsidOld;
  return CvComBoundary([&]() -> HRESULT {
    std::u16string text;
    if (!CvRegReadText(HKEY_CLASSES_ROOT, ClassKey(clsidOld) + u"\\TreatAs", nullptr, &text)) return S_FALSE;
    CLSID found = CLSID_NULL;
    if (!CvGuidFromString(text, &found)) return CO_E_CLASSSTRING;
    *pClsidNew = found;
    return S_OK;
  });
}
