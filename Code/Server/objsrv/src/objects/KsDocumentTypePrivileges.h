// The privileges that document-type security refuses while it is on: 14 rows {name, 1}, sorted at process
// attach by code-unit comparison of the names so that they can be searched by bisection (bsearch with
// KsCompareStringPointers).
#pragma once

#include <Base/Types.h>

struct KsPrivilegeRow {
  const OLECHAR* name;
  int32_t value;
};

constexpr size_t kKsDocumentTypePrivilegeCount = 14;
extern KsPrivilegeRow KsDocumentTypePrivilegeTable[kKsDocumentTypePrivilegeCount];

void KsSortDocumentTypePrivileges();
// The row of name, or null.
const KsPrivilegeRow* KsFindDocumentTypePrivilege(const OLECHAR* name);
