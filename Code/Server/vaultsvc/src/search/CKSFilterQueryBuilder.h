// CKSFilterQueryBuilder: narrows an object-layer query of documents by the property filters of a document filter
// (a search query, a navigation view, any filter that holds property filters), for the repository that executes
// the filter. The filters become conditions handed to the object layer as parallel arrays (property path, operator
// code, value) with the filter's combine mode ("any" when its LogicalOr switch is on, else "all"); a value is only
// ever a VARIANT of those arrays, never part of a path, so quotes, brackets, operators, wildcards or path syntax in
// a user's value stay a value. Paths are built from the schema's names of the tested property only.
//
// One build, in this order:
//   1. the filters are read and sorted (CKSFilterConditions): content terms, lookup conditions, property
//      conditions;
//   2. with content terms, the content search runs first; the documents it finds (within the caller's query) are
//      the content result, in user mode with the documents changed since the index last ran. In "all" mode an
//      empty content result ends the build with that empty result;
//   3. the vault server's placeholders in the kept values are expanded (KsContextPlaceholders.h);
//   4. lookup conditions (filters without a property) compare the display names of the vault's complex lookup
//      values (the folders a field-path definition files documents into): a document meets one when it is filed,
//      at any depth, below a value folder whose name meets it. "any": below a value that meets one of them; "all":
//      for each condition, below a value that meets it. A vault without such folders has no lookup values, and no
//      document meets a lookup condition there;
//   5. the property conditions narrow the caller's query (combined with the lookup result by the mode);
//   6. the content result joins: united in "any" mode, intersected in "all" mode; alone when nothing else applied.
// The caller's query is replaced by the outcome only on success; on failure it is released and the pointer nulled.
//
// Threads: the wrapper's apartment; the builder keeps no state between builds but its settings.
#pragma once

#include "CKSFilterConditions.h"
#include "search/KsContentSearch.h"
#include "search/KsContextPlaceholders.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomObjectQuery.h>
#include <vaultsvc/KsWorkflow.h>

namespace edm {

class CKSEDMBase;

class CKSFilterQueryBuilder {
 public:
  // wrapper (the repository) gives the section the queries belong to and the error object that reports failures;
  // it must outlive the builder.
  explicit CKSFilterQueryBuilder(CKSEDMBase& wrapper) : wrapper_(wrapper) {}

  // Work across all contexts (steps and conditions ignore the section's context path).
  void SetAllContexts(bool allContexts) { allContexts_ = allContexts; }
  // The content search for content terms (not owned; null: a filter with content terms fails with E_NOTIMPL).
  void SetContentSearch(KsContentSearch* search) { contentSearch_ = search; }
  // In user mode (a user's own context), documents changed since the content index last ran count as found by
  // the content search: the index has not seen them yet. The section's server tells that time for its data store.
  void SetUserMode(bool userMode) { userMode_ = userMode; }
  // The source of the placeholders' replacement texts (not owned; may be null, see KsContextPlaceholders.h).
  void SetContextTexts(KsContextTexts* texts) { contextTexts_ = texts; }

  // Narrows *query by filters[0..count) (property filters in collection order). anyMode: the filter's LogicalOr.
  // No filters: S_OK and *query unchanged. E_INVALIDARG raised for a null query or filter; failures of the
  // filters, the conversions (CKSFilterConditions::Add), the content search and the object layer are raised.
  HRESULT Build(IKSPropertyFilter* const* filters, size_t count, bool anyMode, IKSObjectQuery** query);
  // The same from filters already read.
  HRESULT Build(CKSFilterConditions& conditions, bool anyMode, IKSObjectQuery** query);

  // Narrows *query to the objects whose display name matches pattern: with "*" or "?" in it a wildcard match
  // (operator 15), else operator 13. Placeholders of the pattern are expanded. E_INVALIDARG raised for a null or
  // empty pattern or a null query; on failure *query is released and nulled.
  HRESULT ApplyNamePattern(const OLECHAR* pattern, IKSObjectQuery** query);
  // The operator a name pattern is compared with.
  static LONG NamePatternOperator(const OLECHAR* pattern);

  // One property filter as the builder reads it: its operator, its value as stored (a stored filter's text, not
  // typed yet), its property definition's ID, set, name and type (none: a lookup-value condition).
  HRESULT ReadFilter(IKSPropertyFilter* filter, KsFilterInput* input);
  // The objects of from meeting the property conditions (paths built from their names), all of them or, with
  // anyMode, any. everyLevel: the conditions are read at every context level (lookup values), whatever
  // allContexts says. Failures raised; *result untouched on failure.
  HRESULT SelectByConditions(const std::vector<const KsFilterCondition*>& conditions, bool anyMode,
                             IKSObjectQuery* from, IKSObjectQuery** result, bool everyLevel = false);

 private:
  HRESULT Apply(CKSFilterConditions& conditions, bool anyMode, IKSObjectQuery* caller, IKSObjectQuery** result);
  HRESULT ExpandPlaceholders(std::vector<KsFilterCondition>& kept);
  // The caller's query narrowed by the kept conditions (lookup and property conditions) as the mode says.
  HRESULT NarrowByConditions(const std::vector<KsFilterCondition>& kept, bool anyMode, IKSObjectQuery* caller,
                             IKSObjectQuery** result);
  HRESULT ReadStoredValue(IKSPropertyFilter* filter, VARIANT* value, bool* stored);
  HRESULT ReadDefinition(DKSPropertyDef2* def, KsFilterInput* input);
  // The caller's documents changed since the index last ran (user mode, current context), or null when none
  // count; a failure only leaves them out.
  void UnindexedChanges(IKSObjectQuery* caller, ComPtr<IKSObjectQuery>& changed);
  HRESULT RunContentSearch(const std::vector<KsContentTerm>& terms, bool anyMode, IKSObjectQuery* caller,
                           IKSObjectQuery** result);
  // The complex lookup values above the caller's documents: the folders holding them or above them that are
  // values of a lookup list (their own lookup role is set and they are filed in a folder).
  HRESULT LookupValueItems(IKSObjectQuery* caller, IKSObjectQuery** items);
  // The caller's documents filed at any depth below an item that meets one of conditions by its display name.
  HRESULT DocumentsBelowMatching(IKSObjectQuery* items, const std::vector<const KsFilterCondition*>& conditions,
                                 IKSObjectQuery* caller, IKSObjectQuery** documents);
  HRESULT ApplyLookupConditions(const std::vector<const KsFilterCondition*>& conditions, bool anyMode,
                                IKSObjectQuery* caller, IKSObjectQuery** result);

  CKSEDMBase& wrapper_;
  bool allContexts_ = false;
  KsContentSearch* contentSearch_ = nullptr;
  KsContextTexts* contextTexts_ = nullptr;
  bool userMode_ = false;
};

}  // namespace edm
