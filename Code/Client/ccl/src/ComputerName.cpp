#include <Ccl/ComputerName.h>

#include <Security/Accounts.h>

#include <algorithm>

namespace {

// The name in one format; false when it cannot be read. The buffer is sized by a first query (at least 16).
bool NameIn(COMPUTER_NAME_FORMAT format, CString* name) {
  DWORD size = 0;
  GetComputerNameExW(format, nullptr, &size);
  size = std::max<DWORD>(size + 1, 16);
  char16_t* buffer = name->GetBuffer(static_cast<int>(size));
  BOOL ok = GetComputerNameExW(format, buffer, &size);
  name->ReleaseBuffer(ok ? static_cast<int>(size) : 0);
  return ok;
}

}  // namespace

CString CcGetComputerName(DWORD flags) {
  CString name;
  if (!(flags & CC_COMPUTER_DNS) || !NameIn(ComputerNameDnsFullyQualified, &name)) {
    if (!NameIn(ComputerNameNetBIOS, &name)) name.Empty();
  }
  if (flags & CC_COMPUTER_UPPER) {
    name.MakeUpper();
  } else if (flags & CC_COMPUTER_LOWER) {
    name.MakeLower();
  }
  return name;
}
