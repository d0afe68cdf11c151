#include "KsFSObjectSwitches.h"

#include "KsProductRoot.h"

#include <Registry/Registry.h>

#include <atomic>

namespace edm {

namespace {

struct Switches {
  std::atomic<bool> enforceRename{false};
  std::atomic<bool> useImportedFrom{true};
};

DWORD ReadSwitch(const char16_t* name, DWORD fallback) {
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKeyEx(u"\\Server", KEY_READ, &key))) return fallback;
  DWORD value = fallback;
  KsRegQueryDwordOr(key, name, fallback, &value);
  RegCloseKey(key);
  return value;
}

void Read(Switches& switches) {
  switches.enforceRename = ReadSwitch(u"EnforceRenamePrivilege", 0) != 0;
  switches.useImportedFrom = ReadSwitch(u"UseImportedFrom", 1) != 0;
}

Switches& Current() {
  static Switches* switches = [] {
    auto* made = new Switches();  // never freed: read by objects that may outlive static destruction
    Read(*made);
    return made;
  }();
  return *switches;
}

}  // namespace

bool KsIsRenamePrivilegeEnforced() { return Current().enforceRename; }
bool KsIsImportedFromUsed() { return Current().useImportedFrom; }
void KsRereadFSObjectSwitches() { Read(Current()); }

}  // namespace edm
