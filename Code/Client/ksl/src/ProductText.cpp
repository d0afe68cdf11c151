#include <Ksl/ProductText.h>

#include <Ccl/ProductKey.h>

#include <Ccl/CcWinApp.h>

namespace KSL {

CString GetProductName(DWORD flags, const char16_t* suffix) {
  CString name;
  CcReadMachineString(nullptr, u"ProductName", &name);
  if (name.IsEmpty()) {
    if (!(flags & KS_NAME_NO_MAKER)) name += u"Halvex ";
    name += u"Corvana";
    if (!(flags & KS_NAME_NO_EDITION)) name += u" Enterprise";
  }
  if (suffix && *suffix) name += CString(u" ") + suffix;
  return name;
}

CString ExpandProductName(const char16_t* text, DWORD flags, const char16_t* suffix) {
  CString expanded(text ? text : u"");
  if (expanded.Find(u"$PRODUCTNAME") >= 0) expanded.Replace(u"$PRODUCTNAME", GetProductName(flags, suffix).GetString());
  return expanded;
}

CString GetAppProfileName() {
  const CcWinApp* app = CcWinApp::Current();
  return app ? app->Name() : CString();
}

}  // namespace KSL
