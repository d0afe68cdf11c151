// The versionable part: the revisions of the document as a table view, one row per revision the document's
// context path sees.
#include "CKSVersionable.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomTableView.h>

namespace edm {

namespace {

constexpr OLECHAR kShowRevisions[] = u"_DOCUMENT_SHOWREVISIONS";
constexpr LONG kShowRevisionsFlags = 2;
// A view whose rows are added by their IDs.
constexpr LONG kRowsByIdMode = 1;
// One millisecond as a part of a day: a row shows its revision just before the next one replaced it.
constexpr DATE kOneMillisecond = 1.0 / 86400000.0;

}  // namespace

HRESULT CKSVersionable::BeginRevisionTable(IUnknown** collection) {
  if (!Bound()) return NotBound();
  HRESULT hr = CheckPrivilege(kShowRevisions, kShowRevisionsFlags, E_ACCESSDENIED);
  if (FAILED(hr)) return hr;
  hr = GetSection()->CreateTableViewCollection(kRowsByIdMode, collection);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

// One row per revision link: opened in the revision's own context at the moment just before it was replaced (the
// current revision, never replaced, at the present), keyed by the revision item's ID text.
//
// The data store's purge switch, which lets the current revision be opened in the view's own section, is not
// offered by the object layer: every row is opened in its context. A working copy of another user is shown only
// to callers whose rights on other users' work lists hold 0x2000; the repository keeps no such rights yet, so the
// row is left out as for a caller without them.
HRESULT CKSVersionable::AddRevisionRows(IUnknown* collection) {
  ComPtr<IKSTableViewCollectionWrite> rows;
  HRESULT hr = Error().Ask(collection, IID_IKSTableViewCollectionWrite, rows.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IEnumKSLINK> links;
  hr = PersistentObject()->EnumRevisions(&links);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  for (;;) {
    KSLINK record{};
    ULONG fetched = 0;
    hr = links->Next(1, &record, &fetched);
    if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
    if (fetched == 0) break;
    BStr versionText;
    hr = GetSection()->IdToString(record.childId, &versionText);
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    const DATE date = record.deleted == 0 ? 0 : record.deleted - kOneMillisecond;
    VARIANT none;
    none.vt = VT_EMPTY;
    hr = rows->AddEntry(1, record.createdContext, date, record.parentId, VariantValue(versionText.Get()).Get(), none);
    if (FAILED(hr)) return Error().TakeOver(hr, rows.Get());
  }
  return S_OK;
}

HRESULT CKSVersionable::Revisions(IDispatch** view) {
  if (!view) return Error().Raise(E_INVALIDARG);
  *view = nullptr;
  ComPtr<IUnknown> collection;
  HRESULT hr = BeginRevisionTable(&collection);
  if (SUCCEEDED(hr)) hr = AddRevisionRows(collection.Get());
  if (FAILED(hr)) return hr;
  return Error().Ask(collection.Get(), IID_IKSTableViewROCollection, view);
}

// The standard revision columns are a stored collection of the vault environment's.
HRESULT CKSVersionable::RevisionsWithDefaultColumns(IDispatch** view) {
  if (!view) return Error().Raise(E_POINTER);
  *view = nullptr;
  ComPtr<IUnknown> collection;
  HRESULT hr = BeginRevisionTable(&collection);
  return FAILED(hr) ? hr : Error().Raise(E_NOTIMPL);
}

// Columns are the standard ones (a missing argument), a list of property names or a column view. The object
// layer's views take their columns only from a query they are filled with, so a view of revision rows gets none.
HRESULT CKSVersionable::RevisionsWithColumns(VARIANT columns, LONG, IDispatch** view) {
  if (!view) return Error().Raise(E_POINTER);
  *view = nullptr;
  ComPtr<IUnknown> collection;
  HRESULT hr = BeginRevisionTable(&collection);
  if (FAILED(hr)) return hr;
  const VARTYPE type = columns.vt;
  const bool missing = type == VT_ERROR && columns.scode == DISP_E_PARAMNOTFOUND;
  const bool names = (type & VT_ARRAY) && ((type & VT_TYPEMASK) == VT_BSTR || (type & VT_TYPEMASK) == VT_VARIANT);
  const bool columnView = type == VT_DISPATCH || type == (VT_DISPATCH | VT_BYREF);
  if (!missing && !names && !columnView) return Error().Raise(E_INVALIDARG);
  return Error().Raise(E_NOTIMPL);
}

}  // namespace edm
