#include "ItemService.h"

#include "CachePreloader.h"
#include "HistoryVersions.h"
#include "IdService.h"
#include "ItemObject.h"
#include "QueryIds.h"
#include "QueryObject.h"
#include "StoreCall.h"
#include "TransactionObject.h"

#include <Com/OleAuto.h>

#include <sqlite3.h>

#include <string>

namespace {

// The data store's schema root: the item whose links list the property sets. Made on first request.
constexpr GUID kSchemaRoot = {0xE83C1E21, 0x5B73, 0x11D1, {0, 0, 0, 0, 0, 0, 0, 0}};

std::u16string Text(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); }

HRESULT NewBstr(const std::u16string& s, BSTR* out) {
  *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

std::u16string Decimal(uint64_t n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

const CvInterfaceEntry* ItemService::GetInterfaceTable() const {
  static const CvInterfaceEntry table[] = {CvEntryAs<ItemService, IKSCompoundItemService>(IID_IUnknown),
                                           CvEntry<ItemService, IKSCompoundItemService>(),
                                           CvEntry<ItemService, IKSMomentService>(),
                                           CvEntry<ItemService, IKSQueryDefinitionService>(),
                                           CvEntry<ItemService, ISupportErrorInfo>(), CvEndEntry()};
  return table;
}

HRESULT ItemService::Create(IUnknown* owner, TransactionObject* parent, StoreTransaction* transaction,
                            IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return StoreCall([&] {
    auto* s = new ItemService();
    s->owner_ = owner;
    s->parent_ = parent;
    s->transaction_ = transaction;
    return CvFinishCreation(s, IID_IUnknown, reinterpret_cast<void**>(out));
  });
}

void ItemService::FinalRelease() {
  if (parent_) parent_->ForgetItemService();
}

HRESULT ItemService::MakeItem(const GUID& id, IKSItem** item) {
  return ItemObject::Create(owner_.Get(), transaction_, id, item);
}

HRESULT ItemService::OpenItem(REFGUID id, IKSItem** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  return StoreCall([&] {
    StoreItem found;
    HRESULT hr = transaction_->GetItem(id, &found);
    return FAILED(hr) ? hr : MakeItem(id, item);
  });
}

HRESULT ItemService::CreateItem(REFGUID id, REFGUID classId, IKSItem** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  return StoreCall([&] {
    HRESULT hr = transaction_->CreateItem(id, classId);
    return FAILED(hr) ? hr : MakeItem(id, item);
  });
}

HRESULT ItemService::GetSchemaItem(IKSItem** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  return StoreCall([&] {
    StoreItem found;
    HRESULT hr = transaction_->GetItem(kSchemaRoot, &found);
    if (hr == KSCI_E_NOOBJECT) hr = transaction_->CreateItem(kSchemaRoot, GUID{});
    return FAILED(hr) ? hr : MakeItem(kSchemaRoot, item);
  });
}

HRESULT ItemService::SetItemOption(REFGUID id, LONG value) {
  return StoreCall([&] { return transaction_->GetStore().SetItemOption(id, value); });
}

HRESULT ItemService::DeclareProperty(BSTR path, LONG a, LONG b) {
  return StoreCall([&] { return transaction_->GetStore().DeclareProperty(Text(path), a, b); });
}

HRESULT ItemService::Flush(LONG) {
  return StoreCall([&] { return transaction_->Flush(); });
}

HRESULT ItemService::PreloadCache(LONG, PVOID stopEvent) {
  // SQLite's page cache fills on demand; reading the tables once is the whole preload.
  return StoreCall([&] { return CachePreloader::Run(transaction_->GetStore(), static_cast<HANDLE>(stopEvent)); });
}

HRESULT ItemService::BeginWork() {
  return StoreCall([&] { return transaction_->BeginWork(); });
}

HRESULT ItemService::EndWork() {
  return StoreCall([&] { return transaction_->EndWork(); });
}

HRESULT ItemService::AbortWork() {
  return StoreCall([&] { return transaction_->AbortWork(); });
}

HRESULT ItemService::NoOperation() {
  return StoreCall([&] {
    transaction_->GetStore().LastMoment();
    return S_OK;
  });
}

HRESULT ItemService::Switch(LONG value) {
  switch_ = value;
  return S_OK;
}

HRESULT ItemService::CompressDatabase(IUnknown*, LONG* freed) {
  if (freed) *freed = 0;
  return StoreCall([&]() -> HRESULT {
    Store& store = transaction_->GetStore();
    if (store.IsServer()) return S_OK;  // the database server reclaims its space itself: nothing freed here
    auto lock = store.Lock();
    auto pages = [&] {
      sqlite3_stmt* st = store.Prepare("SELECT page_count * page_size FROM pragma_page_count, pragma_page_size");
      int64_t bytes = st && sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
      if (st) sqlite3_reset(st);
      return bytes;
    };
    int64_t before = pages();
    int rc = sqlite3_exec(store.Db(), "VACUUM", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return store.SqlError(rc, "compacting the database");
    if (freed) *freed = static_cast<LONG>(std::max<int64_t>(0, before - pages()) / 1024);
    return S_OK;
  });
}

HRESULT ItemService::CreateQuery(LONG, LONG, LONG, LONG, IUnknown** query) {
  if (!query) return E_POINTER;
  *query = nullptr;
  return StoreCall([&] {
    return QueryObject::CreateAllItems(transaction_, owner_.Get(), reinterpret_cast<IKSEngineQuery**>(query));
  });
}

HRESULT ItemService::CreateItemSet(LONG count, GUID* ids, IUnknown** set) {
  if (!set) return E_POINTER;
  *set = nullptr;
  if (count < 0 || (count > 0 && !ids)) return CvSetErrorInfo(E_INVALIDARG, u"Engine", u"No IDs were given.");
  return StoreCall([&] {
    // A class ID given here stands for the class's instances.
    std::vector<GUID> members;
    HRESULT hr = QueryIds::Resolve(*transaction_, std::vector<GUID>(ids, ids + count), &members);
    if (FAILED(hr)) return hr;
    return QueryObject::Create(transaction_, owner_.Get(), members, reinterpret_cast<IKSEngineQuery**>(set));
  });
}

HRESULT ItemService::ImportSet(IUnknown* set, IUnknown** imported) {
  if (!imported) return E_POINTER;
  *imported = nullptr;
  if (!set) return E_POINTER;
  return StoreCall([&]() -> HRESULT {
    ComPtr<IKSEngineQuery> source;
    HRESULT hr = set->QueryInterface(IID_IKSEngineQuery, reinterpret_cast<void**>(&source));
    if (FAILED(hr)) return CvSetErrorInfo(E_INVALIDARG, u"Engine", u"The set is not an engine set.");
    ULONG count = 0;
    hr = source->Count(&count);
    std::vector<GUID> members(count);
    for (ULONG i = 0; SUCCEEDED(hr) && i < count; ++i) hr = source->GetAt(i, &members[i]);
    if (FAILED(hr)) return hr;
    return QueryObject::Create(transaction_, owner_.Get(), members, reinterpret_cast<IKSEngineQuery**>(imported));
  });
}

HRESULT ItemService::MakeUniqueItemName(REFGUID linkClass, BSTR base, BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  return StoreCall([&] {
    uint32_t n = 0;
    HRESULT hr = transaction_->CounterNext(linkClass, u"__UNIQUENAME", &n);
    if (FAILED(hr)) return hr;
    return NewBstr(Text(base) + u"_" + Decimal(n), name);
  });
}

HRESULT ItemService::RegisterAttribute(BSTR fullName, USHORT vt, BYTE flags) {
  if (SysStringLen(fullName) == 0) return CvSetErrorInfo(E_INVALIDARG, u"Engine", u"An attribute needs a name.");
  return StoreCall([&] { return transaction_->GetStore().RegisterAttribute(Text(fullName), vt, flags); });
}

HRESULT ItemService::ListAttributes(SAFEARRAY** names, SAFEARRAY** types) {
  if (!names || !types) return E_POINTER;
  *names = *types = nullptr;
  return StoreCall([&]() -> HRESULT {
    std::vector<std::pair<std::u16string, uint16_t>> list;
    HRESULT hr = transaction_->GetStore().ListAttributeNames(&list);
    if (FAILED(hr)) return hr;
    SAFEARRAY* n = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(list.size()));
    SAFEARRAY* t = SafeArrayCreateVector(VT_UI2, 0, static_cast<ULONG>(list.size()));
    if (!n || !t) {
      SafeArrayDestroy(n);
      SafeArrayDestroy(t);
      return E_OUTOFMEMORY;
    }
    for (LONG i = 0; i < static_cast<LONG>(list.size()); ++i) {
      BSTR s = SysAllocStringLen(list[i].first.data(), static_cast<UINT>(list[i].first.size()));
      SafeArrayPutElement(n, &i, s);  // copies the text
      SysFreeString(s);
      USHORT vt = list[i].second;
      SafeArrayPutElement(t, &i, &vt);
    }
    *names = n;
    *types = t;
    return S_OK;
  });
}

HRESULT ItemService::SetReadFilter(BSTR property, LONG count, BSTR* denied) {
  if (count < 0 || (count > 0 && !denied)) return CvSetErrorInfo(E_INVALIDARG, u"Engine", u"No IDs were given.");
  return StoreCall([&] {
    std::vector<std::u16string> list;
    for (LONG i = 0; i < count; ++i) list.push_back(Text(denied[i]));
    transaction_->SetReadFilter(Text(property), std::move(list));
    return S_OK;
  });
}

HRESULT ItemService::SetIdentification(BSTR text) {
  return StoreCall([&] {
    identification_ = Text(text);
    return S_OK;
  });
}

HRESULT ItemService::GetDBDriverVersionInfo(BSTR* engine, BSTR* version, BSTR* driver) {
  if (!engine || !version || !driver) return E_POINTER;
  *engine = *version = *driver = nullptr;
  return StoreCall([&]() -> HRESULT {
    std::string v = sqlite3_libversion();
    if (FAILED(NewBstr(u"Quarrystore", engine)) || FAILED(NewBstr(u"5.0", version)) ||
        FAILED(NewBstr(u"SQLite " + std::u16string(v.begin(), v.end()), driver))) {
      SysFreeString(*engine), SysFreeString(*version), SysFreeString(*driver);
      *engine = *version = *driver = nullptr;
      return E_OUTOFMEMORY;
    }
    return S_OK;
  });
}

HRESULT ItemService::GetCounter(GUID* owner, BSTR name, ULONG* value) {
  return StoreCounterGet(*transaction_, owner, name, value);
}

HRESULT ItemService::NextCounter(GUID* owner, BSTR name, ULONG* value) {
  return StoreCounterNext(*transaction_, owner, name, value);
}

HRESULT ItemService::NextUniqueCounter(GUID* owner, BSTR name, ULONG* value) {
  return StoreCounterNextReserved(*transaction_, owner, name, value);
}

HRESULT ItemService::ResetCounter(GUID* owner, BSTR name, ULONG value) {
  return StoreCounterReset(*transaction_, owner, name, value);
}

HRESULT ItemService::CompleteSet(IUnknown*) { return S_OK; }

HRESULT ItemService::Purge(LONG count, GUID* ids, DATE) {
  if (count < 0 || (count > 0 && !ids)) return CvSetErrorInfo(E_INVALIDARG, u"Engine", u"No IDs were given.");
  return StoreCall([&] {
    std::vector<GUID> versions;  // purged history versions: their content streams go with them
    for (LONG i = 0; i < count; ++i) {
      HRESULT hr = HistoryVersions::IsRegistered(*transaction_, ids[i]);
      if (FAILED(hr)) return hr;
      const bool version = hr == S_OK;
      hr = transaction_->PurgeItem(ids[i]);
      if (FAILED(hr) && hr != KSCI_E_NOOBJECT) return hr;
      if (SUCCEEDED(hr) && version) versions.push_back(ids[i]);
    }
    if (parent_) parent_->RemoveStreamsOnCommit(versions);
    return S_OK;
  });
}

HRESULT ItemService::RegisterSet(IUnknown* set, DATE date, LONG count, GUID* ids) {
  if (!set) return E_POINTER;
  if (count < 0 || (count > 0 && !ids)) return CvSetErrorInfo(E_INVALIDARG, u"Engine", u"The context IDs are missing.");
  return StoreCall([&]() -> HRESULT {
    ComPtr<IKSEngineQuery> source;
    HRESULT hr = set->QueryInterface(IID_IKSEngineQuery, reinterpret_cast<void**>(&source));
    if (FAILED(hr)) return CvSetErrorInfo(E_INVALIDARG, u"Engine", u"The set is not an engine set.");
    ULONG n = 0;
    hr = source->Count(&n);
    std::vector<GUID> members(n);
    for (ULONG i = 0; SUCCEEDED(hr) && i < n; ++i) hr = source->GetAt(i, &members[i]);
    if (FAILED(hr)) return hr;
    return HistoryVersions::Register(*transaction_, members, date, std::vector<GUID>(ids, ids + count));
  });
}

HRESULT ItemService::HistoryItems(REFGUID context, DATE date, IUnknown** set) {
  if (!set) return E_POINTER;
  *set = nullptr;
  return StoreCall([&]() -> HRESULT {
    std::vector<GUID> versions;
    HRESULT hr = HistoryVersions::ListOlderThan(*transaction_, context, date, &versions);
    if (FAILED(hr)) return hr;
    return QueryObject::Create(transaction_, owner_.Get(), versions, reinterpret_cast<IKSEngineQuery**>(set));
  });
}

HRESULT ItemService::SetMode(LONG mode) {
  if (mode != 1) return CvSetErrorInfo(E_INVALIDARG, u"Engine", u"Only mode 1 (history versions) is known.");
  mode_ = mode;
  return S_OK;
}

HRESULT ItemService::PurgeOlderThan(DATE date, LONG count, GUID* ids) {
  if (count < 0 || (count > 0 && !ids)) return CvSetErrorInfo(E_INVALIDARG, u"Engine", u"The context IDs are missing.");
  return StoreCall([&] {
    std::vector<GUID> purged;
    HRESULT hr = HistoryVersions::PurgeOlderThan(*transaction_, date, std::vector<GUID>(ids, ids + count), &purged);
    // The purged versions' content streams go when the purge is committed.
    if (SUCCEEDED(hr) && parent_) parent_->RemoveStreamsOnCommit(purged);
    return hr;
  });
}

HRESULT ItemService::GetMoments(DATE* shown, DATE* moment) {
  return StoreCall([&] {
    if (shown) *shown = transaction_->BaseMoment();
    if (moment) *moment = transaction_->TransactionMoment();
    return S_OK;
  });
}

HRESULT ItemService::IsPresent(LONG* present) {
  if (!present) return E_POINTER;
  *present = transaction_->IsHistory() ? 0 : 1;
  return S_OK;
}

HRESULT ItemService::CompactItems() { return S_OK; }

HRESULT ItemService::CreateQueryFromDefinition(BSTR definition, IUnknown** query) {
  if (!query) return E_POINTER;
  *query = nullptr;
  if (SysStringLen(definition) == 0) {
    return CvSetErrorInfo(E_INVALIDARG, u"Engine", u"The query definition is empty.");
  }
  return StoreCall([&]() -> HRESULT {
    ComPtr<IKSEngineQuery> all;
    HRESULT hr = QueryObject::CreateAllItems(transaction_, owner_.Get(), &all);
    if (FAILED(hr)) return hr;
    return all->ApplyPath(definition, reinterpret_cast<IKSEngineQuery**>(query));
  });
}
