// QueryObject: the COM face of an engine query (IKSEngineQuery) over one transaction of a Store.
//
// A query holds its members (ordered, no duplicates) and a shared QueryContext: the transaction it reads with
// (its view, contexts and read filter) and a reference on the object that keeps that transaction alive. Every
// derivation returns a new QueryObject sharing the context; only Add and RemoveId edit a query.
//
// Two kinds of query are built lazily, on their first use: the query of all items and the children of a
// query's members over one link class. A Select of one criterion the value index serves (QueryIndex: equality,
// order and begins-with on a plain name) answers such a query from the index without building it, so a
// child-by-value lookup costs the same for 10 children and for a million. Over all items, for a present-time
// reader without contexts, the index's current rows give the visible values themselves, and a criterion path
// of "?" link steps ending on a property is answered by the index joined with the links.
//
// A class ID given to Add (like one given to the item service's CreateItemSet) stands for the class's instances
// when it names no item (QueryIds).
//
// Threads: none of its own; a query is used by one caller at a time, like its transaction.
#pragma once

#include "EngineErrorSupport.h"
#include "QueryMembers.h"
#include "Store.h"

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Com/VariantValue.h>
#include <Engine/EngineQuery.h>

#include <memory>
#include <vector>

class QueryCriterion;

struct QueryContext {
  StoreTransaction* txn = nullptr;  // not owned; kept alive by owner
  ComPtr<IUnknown> owner;           // the object owning txn (may be null when the caller guarantees it)
};

class QueryObject : public CvObjectRoot, public IKSEngineQuery, public EngineErrorSupport {
 public:
  // A query holding ids (duplicates dropped). txn must stay alive while owner is referenced; the query keeps a
  // reference on owner. *out: one reference owned by the caller.
  static HRESULT Create(StoreTransaction* txn, IUnknown* owner, const std::vector<GUID>& ids,
                        IKSEngineQuery** out);
  // A query of every item visible to txn (read filter applied).
  static HRESULT CreateAllItems(StoreTransaction* txn, IUnknown* owner, IKSEngineQuery** out);

  CV_IUNKNOWN_METHODS
  const CvInterfaceEntry* GetInterfaceTable() const override;

  HRESULT StepLink(LONG kind, GUID* linkClass, LONG withContexts, LONG one, LONG count, GUID* ids, LONG options,
                   IKSEngineQuery** result) override;
  HRESULT Derive(LONG kind, LONG withContexts, IKSEngineQuery** result) override;
  HRESULT Select(LONG mode, LONG count, BSTR* paths, ULONG* operators, VARIANT* values, LONG contextCount,
                 GUID* contextIds, LONG options, IKSEngineQuery** result) override;
  HRESULT FillTableView(LONG columns, BSTR* paths, LONG contextCount, GUID* contextIds, IKSTableViewWrite* writer,
                        LONG reserved1, LONG reserved2, LONG reserved3, LONG reserved4, LONG sortColumn,
                        LONG sortFlag, IUnknown* reserved5) override;
  HRESULT ReadValues(LONG columns, BSTR* paths, LONG contextCount, GUID* contextIds, LONG flags1, LONG flags2,
                     IKSTableViewWrite* writer, VARIANT* values) override;
  HRESULT Intersect(IKSEngineQuery* other, IKSEngineQuery** result) override;
  HRESULT Union(IKSEngineQuery* other, IKSEngineQuery** result) override;
  HRESULT Subtract(IKSEngineQuery* other, IKSEngineQuery** result) override;
  HRESULT Count(ULONG* count) override;
  HRESULT GetAt(ULONG index, GUID* id) override;
  HRESULT Add(GUID* id) override;
  HRESULT RemoveId(GUID* id) override;
  HRESULT CreateEmpty(IKSEngineQuery** result) override;
  HRESULT Contains(GUID* id, LONG* member) override;
  HRESULT LinkAllTo(GUID* object, GUID* linkClass, LONG word, LONG levels, LONG count, GUID* ids,
                    LONG kind) override;
  HRESULT UnlinkAllFrom(GUID* object, GUID* linkClass, LONG first, LONG last, LONG count, GUID* ids,
                        LONG kind) override;
  HRESULT StepProperty(BSTR property, LONG contextCount, GUID* contextIds, LONG options,
                       IKSEngineQuery** result) override;
  HRESULT StepPropertyFrom(BSTR property, LONG options, IKSEngineQuery* other, LONG contextCount,
                           GUID* contextIds, LONG options2, IKSEngineQuery** result) override;
  HRESULT ApplyPath(BSTR path, IKSEngineQuery** result) override;
  HRESULT EvaluatePath(BSTR path, VARIANT parameter, LONG contextCount, GUID* contextIds, IKSEngineQuery** result,
                       VARIANT* values) override;
  HRESULT SelectInstances(GUID* classId, IKSEngineQuery** result) override;
  HRESULT GetVersionSet(DATE date, LONG contextCount, GUID* contextIds, IKSEngineQuery** result) override;
  HRESULT Complete() override;

 private:
  QueryObject() = default;
  // A new query over txn (all its items, or ids) owned by owner.
  static HRESULT CreateOver(StoreTransaction* txn, IUnknown* owner, const std::vector<GUID>& ids, bool allItems,
                            IKSEngineQuery** out);
  static HRESULT Make(std::shared_ptr<QueryContext> context, QueryMembers members, bool allItems,
                      IKSEngineQuery** out);
  HRESULT Wrap(const std::vector<GUID>& ids, IKSEngineQuery** out);
  // The members, building the all-items list on first use.
  HRESULT Members(const QueryMembers** out);
  // The members of another query (this implementation or any other through Count/GetAt).
  // This query's members and the IDs of other, both or neither.
  HRESULT MembersAndOther(IKSEngineQuery* other, const QueryMembers** members, std::vector<GUID>* otherIds);
  HRESULT OtherIds(IKSEngineQuery* other, std::vector<GUID>* out);
  HRESULT SetAlgebra(int op, IKSEngineQuery* other, IKSEngineQuery** result);
  StorePath PathOf(LONG count, const GUID* ids) const;

  // The children of parents over role, not yet listed.
  struct PendingChildren {
    std::vector<GUID> parents;
    GUID role{};
    StorePath path;
    bool anyLevel = false;
  };
  // The parents of every item over role, not yet listed (the object layer's query of all objects).
  struct PendingParents {
    GUID role{};
    StorePath path;
    bool anyLevel = false;
  };
  // A selection the index could not serve, taken from a still unlisted query: kept as asked until the members
  // are needed, so that a later selection the index serves starts from the index (and checks these criteria on
  // the few items it names). Criteria on plain names only, checked when asked, so that every failure still comes
  // from the selection itself.
  struct PendingSelect {
    ComPtr<IKSEngineQuery> source;  // a QueryObject, unlisted when this was made
    LONG mode = 0;
    std::vector<std::u16string> names;
    std::vector<ULONG> operators;
    std::vector<VariantValue> values;
    StorePath path;
  };
  bool Unlisted() const { return pendingAll_ || pendingChildren_ || pendingParents_ || pendingSelect_; }
  // The selection kept unlisted (S_FALSE when this query is listed or the criteria are none).
  HRESULT DeferSelect(LONG mode, LONG count, BSTR* paths, ULONG* operators, VARIANT* values, const StorePath& path,
                      IKSEngineQuery** result);
  // Whether candidate meets the pending selection's criteria and is a member of its source.
  HRESULT IsSelectedMember(const GUID& candidate, bool* member);
  // Select by the value index when the query is still lazy and the criterion allows it (several criteria: over
  // all items, each one served); S_FALSE when not.
  HRESULT IndexedSelect(LONG mode, LONG count, BSTR* paths, ULONG* operators, VARIANT* values, const StorePath& path,
                        std::vector<GUID>* out);
  // Several criteria that must all hold, over all items, for a present-time reader without contexts on a server
  // store: the items whose current context-free rows meet every one, read in one statement, and those the
  // transaction changed read through it (read filter not applied). S_FALSE for any other.
  HRESULT JoinedSelect(LONG count, BSTR* paths, ULONG* operators, VARIANT* values, const StorePath& path,
                       std::vector<GUID>* out);
  // The members of this lazy query that meet one criterion, from the value index, read filter not applied;
  // S_FALSE when the index cannot answer it.
  HRESULT IndexedCriterion(BSTR path, ULONG code, const VARIANT& operand, const StorePath& contexts,
                           std::vector<GUID>* out);
  // A criterion path of filter steps ("?" link steps) ending on a property, over all items, for a present-time
  // reader without contexts and without changes: answered from the value index joined with the links (read
  // filter not applied); S_FALSE for any other.
  HRESULT FilterPathSelect(const std::u16string& text, const QueryCriterion& criterion, const StorePath& path,
                           std::vector<GUID>* out);
  // Over all items for a present-time reader without contexts on a server store, a negation that an item without
  // a value meets (QueryServerIndex::NarrowsNegation): every item but those whose visible value meets its positive
  // form, which the value index or the server's filter finds (read filter not applied). S_FALSE for any other.
  HRESULT NegatedSelect(const std::u16string& name, const QueryCriterion& negation, std::vector<GUID>* out);
  // Over all items for a present-time reader without contexts: the items whose current context-free row meets
  // the criterion into out, those the transaction changed (to be read through it) into changed.
  // The unlisted children of one parent that meet the criterion, read with their link in one statement of the
  // value index: S_FALSE (nothing read) where the committed rows do not decide what the transaction sees (a past
  // moment, contexts, its own changes, several parents) or the index cannot serve the criterion.
  HRESULT SelectLinkedChildren(const std::u16string& name, const QueryCriterion& criterion, const StorePath& contexts,
                               std::vector<GUID>* out);
  HRESULT SelectVisibleRows(const std::u16string& name, const QueryCriterion& criterion, std::vector<GUID>* out,
                            std::vector<GUID>* changed);
  // Appends to out the candidates whose value of name, read through path, meets the criterion and that are
  // members of this (still lazy) query.
  HRESULT KeepCandidates(const std::u16string& name, const QueryCriterion& criterion, const StorePath& path,
                         const std::vector<GUID>& candidates, std::vector<GUID>* out);
  // The members that may meet the criteria (mode 0: all of them, mode 1: any of one criterion), in member order:
  // those the value index names for one criterion it serves exactly (every member meeting it among them), so that
  // a selection from many listed members reads only those. S_FALSE (out empty) when no criterion is served so,
  // or the members are few enough to read them all.
  HRESULT NarrowByIndex(LONG mode, LONG count, BSTR* paths, ULONG* operators, VARIANT* values,
                        const QueryMembers& members, std::vector<GUID>* out);
  // Every item whose value of the plain name may meet the criterion (a superset, any moment and level); S_FALSE
  // when the index cannot name them all.
  HRESULT CriterionCandidates(BSTR path, ULONG code, const VARIANT& operand, std::vector<GUID>* out);
  // Whether an existing item is a member of this still lazy query (a child of the pending parents, or, over all
  // items, an item that exists).
  HRESULT IsLazyMember(const GUID& candidate, bool* member);
  // Whether candidate is a parent over the pending role of an item the listing of every item holds.
  HRESULT IsParentOfAnItem(const GUID& candidate, bool* member);

  std::shared_ptr<QueryContext> context_;
  QueryMembers members_;
  bool pendingAll_ = false;                 // members_ is still to be filled with every item
  std::unique_ptr<PendingChildren> pendingChildren_;  // or with these children
  std::unique_ptr<PendingParents> pendingParents_;    // or with these parents
  std::unique_ptr<PendingSelect> pendingSelect_;      // or with the members of this selection
};
