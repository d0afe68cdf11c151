// The versionable part: the revisions of the document as a table view, one row per revision the document's
// context path sees, with the vault's standard revision columns or the caller's.
#include "versionable/CKSVersionable.h"

#include "columns/KsColumnsTableView.h"
#include "KsModelIds.h"
#include "edm/KsSectionEnvironment.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomTableView.h>
#include <objsrv/KsomTableViewEntries.h>
#include <vaultsvc/KsEnvironment.h>

#include <algorithm>
#include <vector>

namespace edm {

namespace {

constexpr OLECHAR kShowRevisions[] = u"_DOCUMENT_SHOWREVISIONS";
constexpr LONG kShowRevisionsFlags = 2;
// A view whose rows are added by their IDs.
constexpr LONG kRowsByIdMode = 1;
// One millisecond as a part of a day: a row shows its revision just before the next one replaced it.
constexpr DATE kOneMillisecond = 1.0 / 86400000.0;
// The vault environment's stored column collection of the revision table.
constexpr OLECHAR kRevisionColumns[] = u"VersionsPropertyDefCollection_10506D5C_0040_45A9_B287_14B9C20B0AEC";

// The standard revision columns: the environment's stored collection of that name. Every vault's registration
// makes it, so a vault without it is a fault to report, not a table to show without columns.
HRESULT StandardColumns(CKSError& error, IKSSection* section, IUnknown** columns) {
  ComPtr<IKSEDMEnvironment> environment;
  HRESULT hr = KsGetSectionEnvironment(error, section, &environment);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> all;
  hr = environment->get_StoredPropertyDefCollections(&all);
  if (FAILED(hr)) return error.TakeOver(hr, environment.Get());
  ComPtr<IKSTableViewCollectionBase> named;
  hr = error.Ask(all.Get(), IID_IKSTableViewCollectionBase, named.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  VariantValue item;
  hr = named->Item(VariantValue(kRevisionColumns).Get(), item.Ptr());
  if (FAILED(hr)) return error.TakeOver(hr, named.Get());
  if (item.Type() != VT_DISPATCH || !item.Get().pdispVal) return error.Raise(E_UNEXPECTED);
  hr = item.Get().pdispVal->QueryInterface(kKsStoredPropertyDefCollectionIid, reinterpret_cast<void**>(columns));
  return FAILED(hr) ? error.Raise(E_UNEXPECTED) : S_OK;
}

// The caller's columns: missing gives the standard ones, an array of names becomes a column view, an object
// (also by reference) is the column view itself; anything else is refused.
HRESULT GivenColumns(CKSError& error, IKSSection* section, const VARIANT& columns, LONG options,
                     IUnknown** out) {
  const VARTYPE type = columns.vt;
  if (type == VT_ERROR && columns.scode == DISP_E_PARAMNOTFOUND) return StandardColumns(error, section, out);
  if (type == VT_DISPATCH || type == (VT_DISPATCH | VT_BYREF)) {
    IDispatch* view = type == VT_DISPATCH ? columns.pdispVal : (columns.ppdispVal ? *columns.ppdispVal : nullptr);
    if (view) view->AddRef();
    *out = view;  // handed to the caller
    return S_OK;
  }
  const VARTYPE element = type & VT_TYPEMASK;
  if (!(type & VT_ARRAY) || (element != VT_BSTR && element != VT_VARIANT)) return error.Raise(E_INVALIDARG);
  ComPtr<IKSTableView> view;
  HRESULT hr = KsCreateColumnsTableView(error, section, &columns, options, &view);
  if (FAILED(hr)) return hr;
  *out = view.Detach();  // handed to the caller
  return S_OK;
}

// The new view's columns, set before its first row: each row then reads its values from its revision.
HRESULT SetColumns(CKSError& error, IUnknown* collection, IUnknown* columns) {
  ComPtr<IKSTableViewCollectionWrite3> write;
  HRESULT hr = error.Ask(collection, IID_IKSTableViewCollectionWrite3, write.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return error.TakeOverFailure(write->SetEntryColumns(columns), write.Get());
}

}  // namespace

HRESULT CKSVersionable::BeginRevisionTable(IUnknown** collection) {
  if (!Bound()) return NotBound();
  HRESULT hr = CheckPrivilege(kShowRevisions, kShowRevisionsFlags, E_ACCESSDENIED);
  if (FAILED(hr)) return hr;
  hr = GetSection()->CreateTableViewCollection(kRowsByIdMode, collection);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

// One row per revision link: opened in the revision's own context at the moment just before it was replaced (the
// current revision, never replaced, at the present), keyed by the revision item's ID text. A revision submitted
// from a user context below the section's path keeps that context as the one it was made in, and that context
// may since show a newer working copy: such a row is opened in the section's own context, which lists it.
//
// The data store's purge switch, which lets the current revision be opened in the view's own section, is not
// offered by the object layer: every row is opened in its context. A working copy of another user is shown only
// to callers whose rights on other users' work lists hold 0x2000; the repository keeps no such rights yet, so the
// row is left out as for a caller without them.
HRESULT CKSVersionable::AddRevisionRows(IUnknown* collection) {
  ComPtr<IKSTableViewCollectionWrite> rows;
  HRESULT hr = Error().Ask(collection, IID_IKSTableViewCollectionWrite, rows.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  LONG levels = 0;
  GUID* ids = nullptr;
  hr = GetSection()->GetContextIds(&levels, &ids);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  const std::vector<GUID> path(ids, ids + levels);
  CoTaskMemFree(ids);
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
    const bool madeOnPath = record.createdContext == GUID{} ||
                            std::find(path.begin(), path.end(), record.createdContext) != path.end();
    const GUID& context = madeOnPath || path.empty() ? record.createdContext : path.back();
    hr = rows->AddEntry(1, context, date, record.parentId, VariantValue(versionText.Get()).Get(), none);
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

HRESULT CKSVersionable::RevisionsWithDefaultColumns(IDispatch** view) {
  if (!view) return Error().Raise(E_POINTER);
  *view = nullptr;
  ComPtr<IUnknown> collection, columns;
  HRESULT hr = BeginRevisionTable(&collection);
  if (SUCCEEDED(hr)) hr = StandardColumns(Error(), GetSection(), &columns);
  if (SUCCEEDED(hr)) hr = SetColumns(Error(), collection.Get(), columns.Get());
  if (SUCCEEDED(hr)) hr = AddRevisionRows(collection.Get());
  if (FAILED(hr)) return hr;
  return Error().Ask(collection.Get(), IID_IKSTableViewROCollection, view);
}

HRESULT CKSVersionable::RevisionsWithColumns(VARIANT columns, LONG options, IDispatch** view) {
  if (!view) return Error().Raise(E_POINTER);
  *view = nullptr;
  ComPtr<IUnknown> collection, given;
  HRESULT hr = BeginRevisionTable(&collection);
  if (SUCCEEDED(hr)) hr = GivenColumns(Error(), GetSection(), columns, options, &given);
  if (SUCCEEDED(hr)) hr = SetColumns(Error(), collection.Get(), given.Get());
  if (SUCCEEDED(hr)) hr = AddRevisionRows(collection.Get());
  if (FAILED(hr)) return hr;
  return Error().Ask(collection.Get(), IID_IKSTableViewROCollection, view);
}

}  // namespace edm
