#include "KsPrivilegeCheckMode.h"

namespace repository {

namespace {

// Every mode that is not final gets the scope's part: a document-type key is asked for the scope given or for
// none; another key only says that a scope is given.
LONG WithScopeAddition(LONG mode, const KsPrivilegeQuestion& q, bool scopeGiven) {
  if (q.documentTypeKey) return mode | (scopeGiven ? 0x01 : 0x02);
  return scopeGiven ? (mode | 0x40) : mode;
}

}  // namespace

KsPrivilegeCheck KsPrivilegeCheckMode(const KsPrivilegeQuestion& q) {
  if (!(q.flags & kKsPrivilegeFolderAware)) {
    const LONG base = (q.flags & kKsPrivilegeOnGivenObject) ? 0x30 : 0x10;
    return {WithScopeAddition(base, q, q.scopeGiven), KsPrivilegeScope::kCaller};
  }
  if (!q.isFolder) {
    if (!q.documentTypeKey) return {q.scopeGiven ? 0xD0 : 0x90, KsPrivilegeScope::kCaller};
    if (q.documentTypeSecurity) return {0x95, KsPrivilegeScope::kObject};
    return {0x92, KsPrivilegeScope::kNone};
  }
  if (!(q.flags & kKsPrivilegeFolderType)) {
    return {WithScopeAddition(0x10, q, q.scopeGiven), KsPrivilegeScope::kCaller};
  }
  // The folder or its type is the scope from here on: a scope is given.
  if (q.hasFolderType) return {WithScopeAddition(0x114, q, true), KsPrivilegeScope::kFolderType};
  return {WithScopeAddition(0x14, q, true), KsPrivilegeScope::kFolder};
}

}  // namespace repository
