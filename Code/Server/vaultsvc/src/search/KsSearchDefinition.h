// What a document search reads of a search query (a stored, global or transient search query), gathered once
// before the query is built. The search query classes fill it from their settings; the document search needs
// nothing else of them.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomObject.h>
#include <vaultsvc/KsWorkflow.h>

#include <string>
#include <vector>

namespace edm {

struct KsSearchDefinition {
  // A transient query is never stored: its document types are given below, not read from its links.
  bool transient = false;
  // A global (shared) search query: executing it needs "PRIVILEGE_GLOBALSEARCHQUERY_EXECUTE" on its object.
  bool global = false;
  // The stored query's persistent object (null for a transient query).
  ComPtr<IKSObject> object;
  // 0 the whole vault, 1 the folder areaPath names and everything below it, 2 that folder alone.
  LONG searchArea = 0;
  std::u16string areaPath;
  bool hybridParts = false;
  // The name pattern ("" none).
  std::u16string wildcard;
  // Only documents changed after this moment (0: not set).
  DATE changedSince = 0;
  // Also documents outside the work-package context.
  bool outOfScope = false;
  // The property filters combine with OR.
  bool logicalOr = false;
  std::vector<ComPtr<IKSPropertyFilter>> filters;
  // A transient query's document types (their persistent objects).
  std::vector<ComPtr<IKSObject>> documentTypes;
};

}  // namespace edm
