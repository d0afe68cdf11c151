// The general consistency check of a vault: six engine sets of item IDs, each empty in a sound vault, in three
// pairs of one-sided differences:
//   1, 2  the vault's object items (X) against the items that hold a version link (V);
//   3, 4  the version items of this section (Z1) against the items the object items' version links reach (Y1),
//         ended links included: a revised object's older revisions are reached, not strays;
//   5, 6  the documents (L: "_ISFOLDER" false) against the items contained in a folder as documents (K).
// X is every item of the store less the structural ones: the data store roots (A), the section's own item (R),
// stream items (B), shared descriptor items (of class E or F, or reached over E or F from their container, as they
// are made), hybrid parts (D), version items (class R) and history versions (whatever their class).
//
// Findings are reported, never acted on: with bit i of the "CheckGeneralConsistencyFilter" option set and output
// i+1 not empty, a line goes to the event log and to the debug trace. A server runs as a daemon, so the check
// never stops in a debugger or waits on a window.
#include "CKSSection.h"
#include "KsModelIds.h"

#include "KsModuleServices.h"
#include "KsProductRoot.h"
#include "KsSectionIds.h"
#include "KsTrace.h"

#include <Engine/EngineCodes.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineQuery.h>
#include <EventLog/EventLog.h>
#include <Base/Utf.h>
#include <Engine/EngineLinks.h>
#include <Registry/Registry.h>

#include <mutex>
#include <string>

namespace {

constexpr OLECHAR kIsFolderPath[] = u"KSFSObjectPropertySet._ISFOLDER";
constexpr int kOutputs = 6;
constexpr DATE kEndOfTime = 2958465.0;  // 31 December 9999
constexpr DWORD kFindingEventId = 0x40000110;

std::mutex g_filterLock;
bool g_filterRead = false;
DWORD g_filter = 0;

// "CheckGeneralConsistencyFilter" of the OML key, read once per process; absent or unreadable is 0.
DWORD ConsistencyFilter() {
  std::lock_guard<std::mutex> lock(g_filterLock);
  if (g_filterRead) return g_filter;
  g_filterRead = true;
  g_filter = 0;
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKey(u"\\OML", &key)) || !key) return g_filter;
  DWORD value = 0, size = sizeof(value), type = 0;
  if (RegQueryValueExW(key, u"CheckGeneralConsistencyFilter", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                       &size) == ERROR_SUCCESS &&
      type == REG_DWORD) {
    g_filter = value;
  }
  RegCloseKey(key);
  return g_filter;
}

}  // namespace

void CKSSection::ForgetConsistencyFilter() {
  std::lock_guard<std::mutex> lock(g_filterLock);
  g_filterRead = false;
}

namespace {

// The engine steps of the check, each failure taken over into the section's error object.
class ConsistencyQueries {
 public:
  ConsistencyQueries(CKSError& error, IKSCompoundItemService* service) : error_(error), service_(service) {}

  HRESULT All(ComPtr<IKSEngineQuery>& all) {
    ComPtr<IUnknown> made;
    HRESULT hr = service_->CreateQuery(0, 1, 0, 0, &made);
    if (FAILED(hr)) return error_.TakeOver(hr, service_);
    return error_.Ask(made.Get(), IID_IKSEngineQuery, all.ReleaseAndGetAddressOf());
  }
  HRESULT Instances(IKSEngineQuery* of, const GUID& classId, ComPtr<IKSEngineQuery>& out) {
    GUID id = classId;
    return Taken(of->SelectInstances(&id, out.ReleaseAndGetAddressOf()), of);
  }
  HRESULT Minus(IKSEngineQuery* left, IKSEngineQuery* right, ComPtr<IKSEngineQuery>& out) {
    return Taken(left->Subtract(right, out.ReleaseAndGetAddressOf()), left);
  }
  HRESULT Plus(IKSEngineQuery* left, IKSEngineQuery* right, ComPtr<IKSEngineQuery>& out) {
    return Taken(left->Union(right, out.ReleaseAndGetAddressOf()), left);
  }
  HRESULT Step(IKSEngineQuery* from, LONG kind, const GUID& linkClass, ComPtr<IKSEngineQuery>& out) {
    GUID link = linkClass;
    return Taken(from->StepLink(kind, &link, 0, 1, 0, nullptr, 0, out.ReleaseAndGetAddressOf()), from);
  }
  // X less the instances of classId.
  HRESULT Without(ComPtr<IKSEngineQuery>& x, IKSEngineQuery* all, const GUID& classId) {
    ComPtr<IKSEngineQuery> instances, rest;
    HRESULT hr = Instances(all, classId, instances);
    if (SUCCEEDED(hr)) hr = Minus(x.Get(), instances.Get(), rest);
    if (SUCCEEDED(hr)) x = std::move(rest);
    return hr;
  }
  // The members of candidates that a version link from a member of objects reaches in any context, an ended
  // link too: an object's ended revisions are its history, reached as much as its current revision. A step over
  // links follows live links only, so each candidate's parent links are read from its item.
  HRESULT EndedRevisions(IKSEngineQuery* objects, IKSEngineQuery* candidates, ComPtr<IKSEngineQuery>& out) {
    HRESULT hr = candidates->CreateEmpty(out.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return error_.TakeOver(hr, candidates);
    ULONG count = 0;
    if (FAILED(hr = candidates->Count(&count))) return error_.TakeOver(hr, candidates);
    for (ULONG i = 0; i < count; ++i) {
      GUID id{};
      if (FAILED(hr = candidates->GetAt(i, &id))) return error_.TakeOver(hr, candidates);
      bool reached = false;
      if (FAILED(hr = ReachedByObject(objects, id, &reached))) return hr;
      if (reached && FAILED(hr = out->Add(&id))) return error_.TakeOver(hr, out.Get());
    }
    return S_OK;
  }
  HRESULT Documents(IKSEngineQuery* of, ComPtr<IKSEngineQuery>& out) {
    BStr path(kIsFolderPath);
    if (!path.Get()) return error_.Raise(E_OUTOFMEMORY);
    BSTR paths[1] = {path.Get()};
    ULONG operators[1] = {1};  // equal
    VARIANT values[1];
    values[0].vt = VT_BOOL;
    values[0].boolVal = VARIANT_FALSE;
    return Taken(of->Select(0, 1, paths, operators, values, 0, nullptr, 0, out.ReleaseAndGetAddressOf()), of);
  }

 private:
  HRESULT Taken(HRESULT hr, IUnknown* callee) { return FAILED(hr) ? error_.TakeOver(hr, callee) : hr; }
  // Whether a version link of any context, live or ended, leads from a member of objects to the item.
  HRESULT ReachedByObject(IKSEngineQuery* objects, const GUID& id, bool* reached) {
    *reached = false;
    ComPtr<IKSItem> item;
    HRESULT hr = service_->OpenItem(id, &item);
    if (FAILED(hr)) return error_.TakeOver(hr, service_);
    GUID role = kKsVersionLink;
    ComPtr<IEnumKSLINK> links;
    if (FAILED(hr = item->EnumParents(&role, 0, 0, 0, nullptr, &links))) return error_.TakeOver(hr, item.Get());
    for (;;) {
      KSLINK link{};
      ULONG fetched = 0;
      if (FAILED(hr = links->Next(1, &link, &fetched))) return error_.TakeOver(hr, links.Get());
      if (fetched == 0) return S_OK;
      LONG member = 0;
      if (FAILED(hr = objects->Contains(&link.parentId, &member))) return error_.TakeOver(hr, objects);
      if (member) {
        *reached = true;
        return S_OK;
      }
    }
  }
  CKSError& error_;
  IKSCompoundItemService* service_;
};

}  // namespace

HRESULT CKSSection::CheckGeneralConsistency(IUnknown** first, IUnknown** second, IUnknown** third, IUnknown** fourth,
                                            IUnknown** fifth, IUnknown** sixth) {
  IUnknown** outs[kOutputs] = {first, second, third, fourth, fifth, sixth};
  bool missing = false;
  for (IUnknown** out : outs) {
    if (out) {
      *out = nullptr;
    } else {
      missing = true;
    }
  }
  if (missing) return Error().Raise(E_POINTER);
  IUnknown* outputs[kOutputs] = {};
  HRESULT hr = Error().Guard([&] { return RunConsistencyCheck(outputs); });
  if (FAILED(hr)) {
    for (IUnknown*& output : outputs) {
      if (output) output->Release();
      output = nullptr;
    }
    return hr;
  }
  ReportConsistencyFindings(outputs);
  for (int i = 0; i < kOutputs; ++i) *outs[i] = outputs[i];
  return S_OK;
}

// Every history version of the vault: those registered for any of its contexts, of whatever date.
HRESULT CKSSection::HistoryVersions(IKSCompoundItemService* service, IKSEngineQuery* all,
                                    ComPtr<IKSEngineQuery>& history) {
  HRESULT hr = all->CreateEmpty(history.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return Error().TakeOver(hr, all);
  ComPtr<IKSItem> root;
  hr = service->OpenItem(contextPath_.GetLevelIds()[0], &root);
  if (hr == KSCI_E_NOOBJECT) {
    Error().ClearErrorInfo();
    return S_OK;  // no context, no history
  }
  if (FAILED(hr)) return Error().TakeOver(hr, service);
  std::vector<GUID> contexts, versions;
  if (FAILED(hr = CollectLinkedIds(contextPath_.GetLevelIds()[0], true, contexts))) return hr;
  if (FAILED(hr = CollectHistoryItems(contexts, kEndOfTime, versions))) return hr;
  for (GUID& version : versions) {
    if (FAILED(hr = history->Add(&version))) return Error().TakeOver(hr, history.Get());
  }
  return S_OK;
}

HRESULT CKSSection::RunConsistencyCheck(IUnknown** outputs) {
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  LONG sections = 0;
  hr = dataStore_->get_SectionCount(&sections);
  if (FAILED(hr)) return Error().TakeOver(hr, dataStore_.Get());
  if (sections != 1) return Error().Raise(E_NOTIMPL);  // the check knows one vault per data store only
  ComPtr<IKSCompoundItemService> service;
  if (FAILED(hr = get_CompoundItemService(&service))) return hr;
  KSDataStoreId store{};
  hr = dataStore_->get_DataStoreId(&store);
  if (FAILED(hr)) return Error().TakeOver(hr, dataStore_.Get());
  GUID sectionItem = KsSectionItemId(number_, store);
  ConsistencyQueries q(Error(), service.Get());

  // X: the object items.
  ComPtr<IKSEngineQuery> all, x;
  if (FAILED(hr = q.All(all))) return hr;
  x = all;
  for (const GUID& structural : {kKsDataStoreRootClass, sectionItem, kKsStreamItemLink, kKsSharedDescriptorLink,
                                 kKsDescriptorListLink}) {
    if (FAILED(hr = q.Without(x, all.Get(), structural))) return hr;
  }
  ComPtr<IKSEngineQuery> parts, rest;
  if (FAILED(hr = q.Step(all.Get(), 1, kKsRelatedItemLink, parts)) || FAILED(hr = q.Minus(x.Get(), parts.Get(), rest))) {
    return hr;
  }
  x = std::move(rest);
  // A shared descriptor item is reached from the data store's container over the storage mode's link class,
  // whatever class it was made with.
  for (const GUID& link : {kKsSharedDescriptorLink, kKsDescriptorListLink}) {
    ComPtr<IKSEngineQuery> shared;
    if (FAILED(hr = q.Step(all.Get(), 1, link, shared)) || FAILED(hr = q.Minus(x.Get(), shared.Get(), rest))) return hr;
    x = std::move(rest);
  }
  LONG member = 0;
  hr = x->Contains(&sectionItem, &member);
  if (FAILED(hr)) return Error().TakeOver(hr, x.Get());
  if (member && FAILED(hr = x->RemoveId(&sectionItem))) return Error().TakeOver(hr, x.Get());
  // History versions keep their object's class: they are versions, not object items.
  ComPtr<IKSEngineQuery> history;
  if (FAILED(hr = HistoryVersions(service.Get(), all.Get(), history))) return hr;
  if (FAILED(hr = q.Minus(x.Get(), history.Get(), rest))) return hr;
  x = std::move(rest);

  // Y1: what the object items' version links reach, their ended revisions included; Z1: the version items of this
  // section (their class is the section's item).
  ComPtr<IKSEngineQuery> y1, z1, v, holders;
  if (FAILED(hr = q.Step(x.Get(), 1, kKsVersionLink, y1))) return hr;
  ComPtr<IKSEngineQuery> current;
  if (FAILED(hr = q.Instances(all.Get(), sectionItem, current)) || FAILED(hr = q.Plus(current.Get(), history.Get(), z1))) {
    return hr;
  }
  // Only version items that the live links miss are looked at, so Y1 gains members of Z1 alone: the fourth set
  // stays what the live links give.
  ComPtr<IKSEngineQuery> unreached, ended, reachedAtAll;
  if (FAILED(hr = q.Minus(z1.Get(), y1.Get(), unreached)) ||
      FAILED(hr = q.EndedRevisions(x.Get(), unreached.Get(), ended)) ||
      FAILED(hr = q.Plus(y1.Get(), ended.Get(), reachedAtAll))) {
    return hr;
  }
  y1 = std::move(reachedAtAll);
  // V: the items that hold a version link to a version item of either kind.
  ComPtr<IKSEngineQuery> reached;
  if (FAILED(hr = q.Plus(y1.Get(), z1.Get(), reached))) return hr;
  if (FAILED(hr = q.Step(reached.Get(), 2, kKsVersionLink, v))) return hr;

  // L: the documents among the object items; K: what folders contain as documents.
  ComPtr<IKSEngineQuery> l, k;
  if (FAILED(hr = q.Documents(x.Get(), l))) return hr;
  if (FAILED(hr = q.Step(all.Get(), 1, kKsDocumentContainmentLink, k))) return hr;

  const std::pair<IKSEngineQuery*, IKSEngineQuery*> pairs[kOutputs] = {
      {x.Get(), v.Get()}, {v.Get(), x.Get()}, {z1.Get(), y1.Get()},
      {y1.Get(), z1.Get()}, {l.Get(), k.Get()}, {k.Get(), l.Get()}};
  for (int i = 0; i < kOutputs; ++i) {
    ComPtr<IKSEngineQuery> difference;
    if (FAILED(hr = q.Minus(pairs[i].first, pairs[i].second, difference))) return hr;
    outputs[i] = difference.Detach();
  }
  return S_OK;
}

// A server must never stop on a finding: what a debugging filter asks for becomes a line in the event log and
// in the debug trace.
void CKSSection::ReportConsistencyFindings(IUnknown* const* outputs) {
  const DWORD filter = ConsistencyFilter();
  if (!filter) return;
  for (int i = 0; i < kOutputs; ++i) {
    if (!(filter & (1u << i))) continue;
    ComPtr<IKSEngineQuery> set;
    ULONG count = 0;
    if (FAILED(outputs[i]->QueryInterface(IID_IKSEngineQuery, reinterpret_cast<void**>(&set))) ||
        FAILED(set->Count(&count)) || count == 0) {
      continue;
    }
    const std::u16string line = u"General consistency check of vault '" +
                                std::u16string(vaultName_.Get() ? vaultName_.Get() : u"") + u"': output " +
                                std::u16string(1, static_cast<char16_t>(u'1' + i)) + u" holds " +
                                Utf8ToWide(std::to_string(count)) + u" item(s).";
    const OLECHAR* strings[1] = {line.c_str()};
    KsReportEvent(1, strings, kFindingEventId, EVENTLOG_WARNING_TYPE);
    KsTraceWriteW((line + u"\n").c_str());
  }
}
