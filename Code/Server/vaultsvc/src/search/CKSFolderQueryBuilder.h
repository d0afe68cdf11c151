// CKSFolderQueryBuilder: turns a folder search query (IKSFolderSearchQuery and what else it answers) into an
// object-layer query of the folders of the repository's section, and narrows a query of folders (or of any objects)
// by property filters, for the repository that executes folder searches and evaluates folder conditions.
//
// One folder query, in this order:
//   1. the search area (IKSSearchArea): kind 1 the folder of the path and every folder below it, kind 2 the
//      folder's direct sub-folders; a path that names no folder makes the whole result empty, without error;
//   2. the base: every folder of the vault (the root folder and all below it); with folder types, the folders of
//      those types (the instances of the types' classes), united with the plain folders (class "KSFolder")
//      unless plain folders are excluded; without folder types and plain folders excluded, every folder but the
//      plain ones;
//   3. intersected with the search area;
//   4. the property conditions (ApplyPropertyConditions);
//   5. the name pattern (IKSFolderSearchQuery2), across all contexts;
//   6. the caller's scope: an object query, or a folder search query whose own folder query is used;
//   7. only folders changed since the query's date (IKSFilterChangedFolders), when it gives one.
//
// Property conditions differ from a document filter's (CKSFilterQueryBuilder): no content terms and no lookup
// values; every filter with a property is a condition on that property, its value typed as the property (only a
// text that starts and ends with "%" around something stays text, for placeholders). A filter without a property
// names no value any folder could have: in "all" mode nothing meets the filters, in "any" mode it adds nothing.
// Values travel only as VARIANTs beside the property paths; a value never becomes part of a path or query text.
//
// Every member fails with KSEDM_E_NOREPOSITORYOPENED while the repository holds no section. Failures are raised on
// the repository's error object. Threads: the repository's apartment.
#pragma once

#include "search/KsContextPlaceholders.h"
#include "search/KsFilterCondition.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomObjectQuery.h>
#include <vaultsvc/KsSearch.h>

#include <vector>

namespace edm {

class CKSEDMBase;

class CKSFolderQueryBuilder {
 public:
  // repository must outlive the builder.
  explicit CKSFolderQueryBuilder(CKSEDMBase& repository) : repository_(repository) {}
  // The source of the placeholders' replacement texts (not owned; null: the section's own).
  void SetContextTexts(KsContextTexts* texts) { contextTexts_ = texts; }

  // The folder query of query (answering IKSFolderSearchQuery), within scope (may be null). E_INVALIDARG raised for
  // a null query, one that is no folder search query, or a scope of another kind.
  HRESULT BuildFolderQuery(IUnknown* query, IUnknown* scope, IKSObjectQuery** folders);
  // The folders of a search area: the folder at path (a vault path) and every folder below it (wholeSubtree), or
  // its direct sub-folders. KSOM_E_OBJECTNOTFOUND raised when the path names no folder.
  HRESULT GetFolderSearchArea(const OLECHAR* path, bool wholeSubtree, IKSObjectQuery** folders);

  // Narrows *query by the property filters of filter (its PropertyFilters and LogicalOr). No filters: S_OK and
  // *query unchanged. On failure *query is left as it was.
  HRESULT ApplyPropertyConditions(IKSFolderSearchQuery* filter, IKSObjectQuery** query);
  // The same for filters given as a list, combined with OR when anyMode.
  HRESULT ApplyPropertyConditions(const std::vector<ComPtr<IKSPropertyFilter>>& filters, bool anyMode,
                                  IKSObjectQuery** query);
  // One filter as a condition: its property (none: *noDefinition true and the names empty), operator and value
  // ("<no value>" the null value; converted as above). On failure the outputs are cleared.
  HRESULT ReadPropertyCondition(IKSPropertyFilter* filter, KsFilterCondition* condition, bool* noDefinition);

 private:
  HRESULT NeedSection();
  HRESULT ReadFilters(IKSFolderSearchQuery* filter, std::vector<ComPtr<IKSPropertyFilter>>* filters);
  bool StoredObject(IUnknown* query, IKSObject** object);
  HRESULT Build(IUnknown* query, IUnknown* scope, IKSObjectQuery** folders);
  HRESULT BaseQuery(IKSFolderSearchQuery* query, IKSObjectQuery** base);
  HRESULT AllFolders(IKSObjectQuery** folders);
  // The folders of the query's folder types (null and *given false when it names none).
  HRESULT FoldersOfTypes(IKSFolderSearchQuery* query, IKSObjectQuery* folders, IKSObjectQuery** typed, bool* given);
  HRESULT FolderTypes(IKSFolderSearchQuery* query, IKSObjectQuery* like, IKSObjectQuery** types);
  HRESULT PlainFolders(IKSObjectQuery* folders, IKSObjectQuery** plain);
  HRESULT ApplySearchArea(IUnknown* query, ComPtr<IKSObjectQuery>& area, bool* empty);
  HRESULT ApplyNameAndDate(IUnknown* query, ComPtr<IKSObjectQuery>& result);
  HRESULT ApplyScope(IUnknown* scope, ComPtr<IKSObjectQuery>& result);
  HRESULT Narrow(ComPtr<IKSObjectQuery>& result, IKSObjectQuery* by);

  CKSEDMBase& repository_;
  KsContextTexts* contextTexts_ = nullptr;
};

}  // namespace edm
