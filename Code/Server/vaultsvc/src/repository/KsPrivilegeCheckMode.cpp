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

// Document-type rows list the privileges that can be granted per type; the vault's row lists the general ones,
// the document privileges too while they are not governed per type, the per-object privileges of the
// configuration group when a scope names the object, and the per-folder-type ones of a folder.
LONG KsPrivilegeRowMode(LONG kind, uint32_t groupCode, LONG rowMode, bool documentTypeSecurity, bool scopeGiven) {
  constexpr LONG kGeneral = 0, kPerObject = 1, kDocument = 2, kDocumentType = 3, kPerFolderType = 4;
  constexpr uint32_t kPerObjectGroup = 0x07000000;
  if (rowMode & kKsRowTypeRow) return kind == kDocument || kind == kDocumentType ? rowMode : kKsPrivilegeNotAsked;
  switch (kind) {
    case kGeneral: return rowMode;
    case kDocument: return documentTypeSecurity ? kKsPrivilegeNotAsked : rowMode;
    case kPerObject:
      return !(rowMode & kKsRowFolder) && scopeGiven && (groupCode & 0xFF000000u) == kPerObjectGroup
                 ? (rowMode | 0x40)
                 : kKsPrivilegeNotAsked;
    case kPerFolderType:
      return (rowMode & kKsRowFolder) && scopeGiven ? (0x04 | (rowMode & ~kKsRowFolder)) : kKsPrivilegeNotAsked;
    default: return kKsPrivilegeNotAsked;
  }
}

}  // namespace repository
