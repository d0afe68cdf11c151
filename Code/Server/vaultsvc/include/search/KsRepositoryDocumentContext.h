// KsRepositoryDocumentContext: the work-package context of a repository's searches (KsDocumentContext.h), as the
// repository's section shows it. The section works in a work package when its current context (for a user's own
// context, the context it belongs to) has a parent context; at the vault level it works in none, and a search
// takes every document. User mode: the current context is a user's own context.
//
// A work package's reference view widens the documents of a navigation view listed in it: the work package is
// the current context's (its parent's for a user's own context), and its view its own settings
// ("KSDocRefViewPropertySet" on the work package).
//
// The answer of the section is read once, at the first question. Threads: the repository's apartment.
#pragma once

#include "KsDocumentContext.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomObjectQuery.h>

struct IKSContext;

namespace edm {

class CKSEDMBase;

class KsRepositoryDocumentContext final : public KsDocumentContext {
 public:
  // repository must outlive the context; its section is read at the first question.
  explicit KsRepositoryDocumentContext(CKSEDMBase& repository) : repository_(repository) {}

  HRESULT GetWorkPackageContext(CKSError& error, bool* has, bool* userMode) override;
  HRESULT QueryDocumentsByContextPath(CKSError& error, LONG flags, IKSObjectQuery** documents) override;
  // query widened by the reference view of the work package the section works in (query itself, with a new
  // reference, while the view is off). E_UNEXPECTED raised outside a work package.
  HRESULT ApplyReferenceView(CKSError& error, IKSObjectQuery* query, IKSObjectQuery** widened);

 private:
  HRESULT Read(CKSError& error);

  CKSEDMBase& repository_;
  bool read_ = false;
  ComPtr<IKSContext> workPackage_;  // the work package's context; null at the vault level
  bool userMode_ = false;
};

}  // namespace edm
