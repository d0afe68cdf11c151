// The folder's deleted items: one row per child folder, then per document, whose link to this folder has ended,
// opened as it was just before the link ended, in the context that made the link, and keyed by its ID text.
#include "CKSFolder.h"

#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomTableView.h>

namespace edm {

namespace {

constexpr LONG kReadOnly = 1;
constexpr LONG kInRecordContext = 1;
// One millisecond as a part of a day: a row shows the item just before it left the folder.
constexpr DATE kOneMillisecond = 1.0 / 86400000.0;

}  // namespace

HRESULT CKSFolder::AddDeletedRows(REFGUID link, IKSTableViewCollectionWrite *rows) {
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = PersistentObject()->EnumChildrenEx(link, &links);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  for (; links;) {
    KSLINK record{};
    ULONG fetched = 0;
    if (FAILED(hr = links->Next(1, &record, &fetched))) return Error().TakeOver(hr, links.Get());
    if (fetched == 0) break;
    if (record.deleted == 0) continue;  // still a child
    BStr text;
    if (FAILED(hr = GetSection()->IdToString(record.childId, &text))) return Error().TakeOver(hr, GetSection());
    const VariantValue key(text.Get());
    hr = rows->AddEntry(kInRecordContext, record.createdContext, record.deleted - kOneMillisecond, record.childId,
                        key.Get(), key.Get());
    if (FAILED(hr)) return Error().TakeOver(hr, rows);
  }
  return S_OK;
}

HRESULT CKSFolder::get_DeletedFSObjects(IDispatch **objects) {
  return Error().Guard([&] {
    if (!objects) return Error().Raise(E_INVALIDARG);
    *objects = nullptr;
    if (!Bound()) return NotBound();
    ComPtr<IUnknown> made;
    HRESULT hr = GetSection()->CreateTableViewCollection(kReadOnly, &made);
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    ComPtr<IKSTableViewCollectionWrite> rows;
    if (FAILED(hr = Error().Ask(made.Get(), IID_IKSTableViewCollectionWrite, rows.ReleaseAndGetAddressOf()))) return hr;
    if (FAILED(hr = AddDeletedRows(kKsFolderContainmentLink, rows.Get())) ||
        FAILED(hr = AddDeletedRows(kKsDocumentContainmentLink, rows.Get()))) {
      return hr;
    }
    return Error().Ask(made.Get(), IID_IKSTableViewROCollection, reinterpret_cast<IKSTableViewROCollection **>(objects));
  });
}

}  // namespace edm
