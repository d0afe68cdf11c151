// The work-package context a document search is bound to: the seam between the document search and the work
// packages of the repository. Without one (null), the repository works in no work-package context, and a search
// takes every document of the section.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <objsrv/KsomObjectQuery.h>

class CKSError;

namespace edm {

// Flags of a documents-of-the-context-path query.
constexpr LONG kKsContextAllLevels = 0x1;
constexpr LONG kKsContextDocuments = 0x2;
constexpr LONG kKsContextUserMode = 0x4;
constexpr LONG kKsContextHybridParts = 0x8;
constexpr LONG kKsContextEveryDocument = 0x10;

class KsDocumentContext {
 public:
  virtual ~KsDocumentContext() = default;
  // Whether the repository works in a work-package context, and whether in user mode. Failures raised on error.
  virtual HRESULT GetWorkPackageContext(CKSError& error, bool* has, bool* userMode) = 0;
  // The documents of the section's context path as the flags say. Failures raised on error.
  virtual HRESULT QueryDocumentsByContextPath(CKSError& error, LONG flags, IKSObjectQuery** documents) = 0;
};

}  // namespace edm
