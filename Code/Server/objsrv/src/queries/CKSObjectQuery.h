// CKSObjectQuery: the object layer's query. It wraps one engine query (IKSEngineQuery: a set of vault objects the
// engine holds) together with the section it belongs to and that section's context path (at most 20 levels), and
// offers the operations that derive a new set from it (link steps, property conditions, set operations), read
// its objects into table views and count them.
//
// Invariants: a query never changes apart from its narrow flag; every derived query is a new CKSObjectQuery over
// the new engine set with the same parent counter, section, context path and narrow flag (the property steps and
// the D/E derivations take another context path). Condition values are never pasted into a path expression:
// they go to the engine's Select as bound values, after the placeholders "%CURRENTUSER%", "%CURRENTDATETIME%",
// "%CURRENTREALDATETIME%" and "%CURRENTDATE%[ +|- n]" are replaced in a copy.
//
// Ownership: the query holds its section (IKSInternalSection) and its engine set with references. Out queries
// carry one reference for the caller. Failures of the engine and the section are taken over with their error
// information and returned unchanged.
//
// Interfaces: IKSObjectQuery .. IKSObjectQuery5 and IKSInternalObjectQuery (one part), DKSObjectQuery (the
// automation face). Threads: used in its creator's apartment, no locks.
#pragma once

#include "CKSObjectCounter.h"
#include "KsDualForward.h"

#include <Com/ComPtr.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomObjectQuery_NotImpl.h>
#include <objsrv/KsomSection.h>

#include <vector>

class CKSObjectQuery final : public CKSObjectCounter,
                             public IKSInternalObjectQueryNotImpl,
                             public DKSObjectQueryNotImpl {
 public:
  // The most context levels a query keeps; a longer path is refused with E_INVALIDARG.
  static constexpr ULONG kMaxContexts = 20;

  // A new query in *out (one reference for the caller). parent (may be null) is asked for its object counter,
  // which the query joins. section: any face of a section (asked for IKSInternalSection; may be null: operations
  // that need it answer E_UNEXPECTED). engineQuery may be null (operations that need it answer E_UNEXPECTED).
  // contextIds[0..contextCount) is copied. With narrow set the set is first narrowed to the objects reached over
  // the narrowing link class in the context path (a failure there is recorded and the set stays un-narrowed).
  // E_INVALIDARG for a null out pointer or more than kMaxContexts levels; E_OUTOFMEMORY.
  static HRESULT CreateInstance(IUnknown* parent, IUnknown* section, IKSEngineQuery* engineQuery,
                                ULONG contextCount, const GUID* contextIds, bool narrow,
                                IKSInternalObjectQuery** out);
  // CreateInstance bound to the section's current context path (GetContextIds), narrow flag clear.
  static HRESULT CreateInSectionContext(IUnknown* parent, IKSInternalSection* section, IKSEngineQuery* engineQuery,
                                        IKSInternalObjectQuery** out);

  KS_FORWARD_TO_CKSBASE

  // What the object layer reads of a query (not counted).
  IKSEngineQuery* EngineSet() const { return engine_.Get(); }
  IKSInternalSection* Section() const { return section_.Get(); }
  const std::vector<GUID>& ContextIds() const { return contexts_; }
  bool Narrow() const { return narrow_; }

 protected:
  ~CKSObjectQuery() override;
  void* GetInterface(REFIID iid) override;

 private:
  CKSObjectQuery(IUnknown* parent, IKSInternalSection* section, IKSEngineQuery* engineQuery, ULONG contextCount,
                 const GUID* contextIds, bool narrow);

  ComPtr<IKSInternalSection> section_;
  ComPtr<IKSEngineQuery> engine_;
  std::vector<GUID> contexts_;
  bool narrow_ = false;
};
