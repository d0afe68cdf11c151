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

  // Takes out of *set the enclosure objects ("*class%._ISENCLOSURE" true) that some object lists as entry and
  // that allowed (may be null: none) does not hold. *set (required, counted) is replaced only on success; a set
  // without such enclosures stays as it is. E_INVALIDARG for a null set. Failures are raised on error.
  static HRESULT RemoveForbiddenEnclosures(CKSError& error, IKSEngineQuery* allowed, IKSEngineQuery** set);

  // What the object layer reads of a query (not counted).
  IKSEngineQuery* EngineSet() const { return engine_.Get(); }
  IKSInternalSection* Section() const { return section_.Get(); }
  const std::vector<GUID>& ContextIds() const { return contexts_; }
  bool Narrow() const { return narrow_; }

  // ---- IKSObjectQuery .. IKSInternalObjectQuery.
  HRESULT Navigate1(REFGUID linkClassId, LONG options, IKSObjectQuery** query) override;
  HRESULT Navigate2(REFGUID linkClassId, LONG options, IKSObjectQuery** query) override;
  HRESULT DeriveQueryA(LONG allContexts, IKSObjectQuery** query) override;
  HRESULT SelectByProperties(LONG mode, ULONG count, IUnknown* properties, ULONG* operators, VARIANT* values,
                             LONG allContexts, LONG options, IKSObjectQuery** query) override;
  HRESULT SelectByPaths(LONG mode, ULONG count, BSTR* paths, ULONG* operators, VARIANT* values, LONG allContexts,
                        LONG options, IKSObjectQuery** query) override;
  // Also DKSObjectQuery's FillTableView.
  HRESULT FillTableView(IUnknown* tableView, IUnknown* properties, LONG sortColumn, VARIANT_BOOL sortFlag) override;
  HRESULT FillTableViewByPaths(LONG columns, BSTR* paths, IUnknown* tableView) override;
  HRESULT ReadColumn(IUnknown* tableView, IUnknown* properties, LONG allContexts, LONG flags1,
                     LONG flags2) override;
  HRESULT ReadValues(IUnknown* tableView, VARIANT* values, LONG columns, BSTR* paths, LONG allContexts,
                     LONG flags1, LONG flags2) override;
  HRESULT Intersect(IKSInternalObjectQuery* other, IKSObjectQuery** query) override;
  HRESULT Union(IKSInternalObjectQuery* other, IKSObjectQuery** query) override;
  HRESULT Subtract(IKSInternalObjectQuery* other, IKSObjectQuery** query) override;
  HRESULT DeriveQueryC(IKSObjectQuery** query) override;
  HRESULT get_EngineQuery(IKSEngineQuery** engineQuery) override;
  HRESULT ApplyToObjectA(IKSObject* object, REFGUID linkClassId, LONG flag) override;
  HRESULT ApplyToObjectB(IKSObject* object, REFGUID linkClassId, LONG unused) override;
  // Also DKSObjectQuery's Count.
  HRESULT get_Count(LONG* count) override;
  HRESULT ForwardA(REFGUID id, LONG option, LONG* result) override;
  HRESULT ForwardB(REFGUID id, LONG option1, LONG option2, LONG* result) override;
  HRESULT Reserved() override;
  HRESULT RestrictToContexts(IKSObjectQuery** query) override;
  HRESULT Navigate5(REFGUID linkClassId, LONG options, IKSObjectQuery** query) override;
  HRESULT Navigate3(REFGUID linkClassId, LONG options, IKSObjectQuery** query) override;
  HRESULT Navigate6(REFGUID linkClassId, LONG options, IKSObjectQuery** query) override;
  HRESULT Navigate4(REFGUID linkClassId, LONG options, IKSObjectQuery** query) override;
  HRESULT DeriveQueryB(LONG allContexts, IKSObjectQuery** query) override;
  HRESULT Navigate1AllContexts(REFGUID linkClassId, LONG options, IKSObjectQuery** query) override;
  HRESULT Navigate2AllContexts(REFGUID linkClassId, LONG options, IKSObjectQuery** query) override;
  HRESULT StepProperty(BSTR property, ULONG contextCount, GUID* contextIds, LONG options,
                       IKSObjectQuery** query) override;
  HRESULT StepPropertyFrom(BSTR property, LONG options, IKSInternalObjectQuery* other, ULONG contextCount,
                           GUID* contextIds, LONG options2, IKSObjectQuery** query) override;
  HRESULT DeriveQueryD(IKSObjectQuery** query) override;
  HRESULT DeriveQueryE(IKSObjectQuery** query) override;
  HRESULT ForwardC(REFGUID id) override;
  HRESULT put_NarrowDerived(VARIANT_BOOL narrow) override;
  HRESULT GetActiveEnclosureQuery(IKSObjectQuery** query) override;
  HRESULT FillTableViewSorted(LONG columns, BSTR* paths, IUnknown* tableView, LONG sortColumn,
                              VARIANT_BOOL sortFlag) override;

  // ---- DKSObjectQuery (CKSObjectQueryDispatch.cpp): ID texts through the section, VARIANT_BOOLs as flags.
  HRESULT Navigate1(BSTR linkClassId, VARIANT_BOOL allContexts, DKSObjectQuery** query) override;
  HRESULT Navigate2(BSTR linkClassId, VARIANT_BOOL allContexts, DKSObjectQuery** query) override;
  HRESULT DeriveQueryA(VARIANT_BOOL allContexts, DKSObjectQuery** query) override;
  HRESULT SelectWhereEqual(LONG mode, IUnknown* properties, IDispatch* values, VARIANT_BOOL allContexts,
                           VARIANT_BOOL options, DKSObjectQuery** query) override;
  HRESULT ReadColumn(IUnknown* tableView, IUnknown* properties, VARIANT_BOOL allContexts, VARIANT_BOOL flags1,
                     VARIANT_BOOL flags2) override;
  HRESULT Intersect(IUnknown* other, DKSObjectQuery** query) override;
  HRESULT Union(IUnknown* other, DKSObjectQuery** query) override;
  HRESULT Subtract(IUnknown* other, DKSObjectQuery** query) override;
  HRESULT DeriveQueryC(DKSObjectQuery** query) override;
  HRESULT ApplyToObjectA(IUnknown* object, BSTR linkClassId, VARIANT_BOOL flag) override;
  HRESULT ApplyToObjectB(IUnknown* object, BSTR linkClassId) override;
  HRESULT RestrictToContexts(DKSObjectQuery** query) override;
  HRESULT Navigate5(BSTR linkClassId, VARIANT_BOOL allContexts, DKSObjectQuery** query) override;
  HRESULT Navigate3(BSTR linkClassId, VARIANT_BOOL allContexts, DKSObjectQuery** query) override;
  HRESULT Navigate6(BSTR linkClassId, VARIANT_BOOL allContexts, DKSObjectQuery** query) override;
  HRESULT Navigate4(BSTR linkClassId, VARIANT_BOOL allContexts, DKSObjectQuery** query) override;
  HRESULT DeriveQueryB(VARIANT_BOOL allContexts, DKSObjectQuery** query) override;

 protected:
  ~CKSObjectQuery() override;
  void* GetInterface(REFIID iid) override;

 private:
  CKSObjectQuery(IUnknown* parent, IKSInternalSection* section, IKSEngineQuery* engineQuery, ULONG contextCount,
                 const GUID* contextIds, bool narrow);

  enum Combination { kIntersect, kUnion, kSubtract };

  void NarrowEngineSet();
  // The context list for the engine: (count, ids) or (0, null) for all contexts.
  LONG ContextCount(bool allContexts) const { return allContexts ? 0 : static_cast<LONG>(contexts_.size()); }
  GUID* ContextList(bool allContexts) const {
    return allContexts || contexts_.empty() ? nullptr : const_cast<GUID*>(contexts_.data());
  }
  // Wraps result (may be null: nothing is handed out, S_OK) as a derived query with this query's parent,
  // section, context path and narrow flag, as iid into *out.
  HRESULT Wrap(IKSEngineQuery* result, REFIID iid, void** out);
  HRESULT WrapIn(IKSEngineQuery* result, ULONG contextCount, const GUID* contextIds, REFIID iid, void** out);
  HRESULT WrapInSectionContext(IKSEngineQuery* result, void** out);
  HRESULT Step(LONG kind, REFGUID linkClassId, bool allContexts, LONG options, REFIID iid, void** out);
  HRESULT Derive(LONG kind, bool allContexts, bool restrict, REFIID iid, void** out);
  HRESULT Restricted(IKSEngineQuery* from, IKSEngineQuery** out);
  HRESULT Combine(int operation, IKSInternalObjectQuery* other, REFIID iid, void** out);
  HRESULT EngineOf(IKSInternalObjectQuery* other, ComPtr<IKSEngineQuery>& engine);
  HRESULT RunSelect(LONG mode, ULONG count, BSTR* paths, ULONG* operators, const VARIANT* values,
                    const std::vector<LONG>* types, bool allContexts, LONG options, REFIID iid, void** out);
  HRESULT FillWith(LONG columns, BSTR* paths, IUnknown* tableView, LONG sortColumn, LONG sortFlag);
  HRESULT WriterOf(IUnknown* tableView, ComPtr<IKSTableViewWrite>& writer);
  HRESULT ObjectIdOf(IKSObject* object, GUID* id);
  HRESULT GuidOfText(BSTR text, GUID* id);
  HRESULT StepByText(LONG kind, BSTR linkClassId, VARIANT_BOOL allContexts, DKSObjectQuery** query);
  HRESULT CombineDispatch(int operation, IUnknown* other, DKSObjectQuery** query);
  // The enclosure restriction (CKSObjectQueryEnclosures.cpp): the caller's list-content entries, reached from
  // the vault's "_ENCLOSURE_LISTCONTENT" privilege, as an engine set.
  HRESULT EnclosureListSet(ComPtr<IKSEngineQuery>& list);
  HRESULT RestrictByEnclosures(IKSEngineQuery* list, std::vector<GUID>& path, IKSObjectQuery** query);

  ComPtr<IKSInternalSection> section_;
  ComPtr<IKSEngineQuery> engine_;
  std::vector<GUID> contexts_;
  bool narrow_ = false;
};
