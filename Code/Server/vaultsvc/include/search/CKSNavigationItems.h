// CKSNavigationItems: what the repository lists of a navigation view for a path of values chosen from its levels,
// top down: the nodes of the level the values reach (the distinct values its properties take among the documents
// under the path), or, with columns, those documents themselves; and the documents that have no value at the
// level below the path ("not categorised").
//
// One listing:
//   1. the caller must be allowed to use the view: with role-based security its use privilege (qualified by the
//      view's name), otherwise the view's own access right to be used (KSEDM_E_NOPRIVILEGETOUSENAVIGATIONVIEW /
//      E_ACCESSDENIED); in a section showing a past moment the view must allow history mode;
//   2. the view's documents: its filters, document types and search area (the caller's area instead when given),
//      searched as any search query is (CKSDocumentSearch), so that only documents the caller may read are found;
//      in a work package (KsRepositoryDocumentContext) only the package's documents, widened by the package's
//      reference view, unless the view shows out-of-scope documents;
//   3. the levels follow the view's chain of next-level links top down (by position in the view's level collection
//      instead for a view read through another section while the repository's shows a past moment); each level
//      takes as many values of the path as it has properties and narrows the documents to those whose
//      properties equal them (a VT_NULL value: the property has no value);
//   4. where the values end: the documents, or the nodes of the next level read for the whole set at once and
//      grouped (KsDistinctValueRows). Both are limited to the documents whose enclosure the caller may work in when
//      the vault uses that visibility filter, so a value reachable only through documents hidden from the caller is
//      never shown.
//
// Every member fails with KSEDM_E_NOREPOSITORYOPENED while the repository holds no section; failures are raised on
// the repository's error object. Threads: the repository's apartment.
#pragma once

#include "KsContentSearch.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsSearch.h>

#include <vector>

namespace edm {

class CKSEDMBase;

class CKSNavigationItems {
 public:
  // The caller's search area instead of the view's: 0 the whole vault, 1 the folder of path and below, 2 that
  // folder alone.
  struct Area {
    bool given = false;
    LONG limit = 0;
    const OLECHAR* path = nullptr;
  };
  static constexpr LONG kMaxAreaLimit = 2;

  // repository must outlive the listing.
  explicit CKSNavigationItems(CKSEDMBase& repository) : repository_(repository) {}
  // Not owned; null: no content terms are searched.
  void SetContentSearch(KsContentSearch* search) { contentSearch_ = search; }

  // values: VT_EMPTY, a missing argument, a null or empty text (no values), or a one-dimensional array of VARIANTs
  // (also by reference). columns: a property-definition collection, or null for the nodes. E_INVALIDARG raised for
  // a null view, a view that is no navigation view, an area limit outside 0-2, values of another kind, or values
  // that end inside a level; KSEDM_E_NONEXTNAVIGATIONLEVEL when values remain below the last level;
  // KSEDM_E_NOLEVELPROPERTIESDEFINED (with the level's name) for a level without properties.
  HRESULT Items(IUnknown* view, const VARIANT& values, IUnknown* columns, LONG sort, const Area& area,
                IKSTableViewROCollection** items);
  // The documents below values that have no value at the next level: S_OK with a null *items when the view does
  // not offer them (its flexible-depth switch off). Without columns, the view's column set.
  HRESULT NotCategorizedItems(IUnknown* view, const VARIANT& values, IUnknown* columns, LONG sort, const Area& area,
                              IKSTableViewROCollection** items);

 private:
  HRESULT NeedSection();
  HRESULT CheckUse(IKSNavigationView* view, IKSObject* object);
  HRESULT ViewDocuments(IKSNavigationView* view, IKSObject* object, const Area& area, IKSObjectQuery** documents);
  // Whether the levels are taken by position from the view's level collection instead of its chain.
  HRESULT LevelsByPosition(IKSObject* view, bool* byPosition);
  HRESULT LevelAt(IKSNavigationView* view, LONG index, IKSNavigationLevel** level);
  // The object-layer paths of the level's properties, in their order.
  HRESULT LevelPaths(IKSNavigationLevel* level, std::vector<BStr>* paths);
  // Narrows documents to those whose properties at paths equal values[0..paths.size()) (placeholders expanded).
  HRESULT Narrow(ComPtr<IKSObjectQuery>& documents, const std::vector<BStr>& paths, VariantValue* values);
  HRESULT VisibleOnly(ComPtr<IKSObjectQuery>& documents);
  HRESULT Documents(IKSObjectQuery* documents, IUnknown* columns, LONG sort, IKSTableViewROCollection** items);
  HRESULT Nodes(IKSObjectQuery* documents, const std::vector<BStr>& paths, bool notCategorised,
                IKSTableViewROCollection** items);

  CKSEDMBase& repository_;
  KsContentSearch* contentSearch_ = nullptr;
};

}  // namespace edm
