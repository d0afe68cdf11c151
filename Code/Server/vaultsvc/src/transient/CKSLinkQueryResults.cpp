#include "transient/CKSLinkQueryResults.h"

#include "KsBulkLinkSetting.h"
#include "edm/KsEdmErrorTable.h"

#include <Com/BStr.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

#include <new>

namespace edm {

namespace {

// The one value the source reads per row; the sink takes the rows' IDs only.
constexpr OLECHAR kAnyPath[] = u"CommonPropertySet._INTERNALNAME";

}  // namespace

CKSLinkQueryResults::CKSLinkQueryResults(IUnknown* module) : module_(module), useBulkLink_(&KsUseBulkLink) {
  SetForm(KsBaseForm::VaultServer);
  Error().SetErrorTable(KsGetEdmErrorTable());
  Error().SetInterfaceId(IID_IKSTableViewWrite);
}

HRESULT CKSLinkQueryResults::CreateInstance(CKSError& error, IUnknown* module, CKSLinkQueryResults** out) {
  if (!out) return error.Raise(E_POINTER);
  *out = new (std::nothrow) CKSLinkQueryResults(module);
  return *out ? S_OK : error.Raise(E_OUTOFMEMORY);
}

void* CKSLinkQueryResults::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSTableViewWrite) return static_cast<IKSTableViewWrite*>(this);
  return nullptr;
}

HRESULT CKSLinkQueryResults::LinkRows(IKSObject* target, REFGUID link, IKSObjectQuery* source) {
  if (!target || !source) return Error().Raise(E_INVALIDARG);
  if (useBulkLink_ && useBulkLink_()) {
    return Error().TakeOverFailure(source->ApplyToObjectA(target, link, 0), source);
  }
  return TransferRows(target, link, source, true);
}

HRESULT CKSLinkQueryResults::UnlinkRows(IKSObject* target, REFGUID link, IKSObjectQuery* source) {
  if (!target || !source) return Error().Raise(E_INVALIDARG);
  return TransferRows(target, link, source, false);
}

HRESULT CKSLinkQueryResults::TransferRows(IKSObject* target, REFGUID link, IKSObjectQuery* source, bool add) {
  ComPtr<IKSEngineQuery> rows;
  HRESULT hr = source->get_EngineQuery(&rows);
  if (FAILED(hr)) return Error().TakeOver(hr, source);
  BStr path(kAnyPath);
  BSTR paths[] = {path.Get()};
  return Transfer(target, link, add, [&](IKSTableViewWrite* sink) {
    HRESULT written = rows->ReadValues(1, paths, 0, nullptr, 0, 0, sink, nullptr);
    // The sink's own failures carry its error information already; the source's are taken over.
    if (FAILED(written) && Error().LastHResult() != written) Error().TakeOver(written, rows.Get());
    return written;
  });
}

HRESULT CKSLinkQueryResults::Transfer(IKSObject* target, REFGUID link, bool add,
                                      const std::function<HRESULT(IKSTableViewWrite*)>& write) {
  if (!target) return Error().Raise(E_INVALIDARG);
  pending_ = 1;
  target_ = target;
  link_ = link;
  add_ = add;
  idsPerRow_ = 0;
  changed_ = 0;
  HRESULT hr = write(this);
  pending_ = 0;
  target_ = nullptr;
  if (FAILED(hr)) RevokeIfChanged(target);
  return hr;
}

// A transfer that stops after it changed links leaves no half of it behind: the section's work is revoked.
void CKSLinkQueryResults::RevokeIfChanged(IKSObject* target) {
  if (changed_ == 0) return;
  changed_ = 0;
  ComPtr<IKSSection> section;
  if (SUCCEEDED(target->GetSectionInterface(IID_IKSSection, &section)) && section) section->Abort();
}

HRESULT CKSLinkQueryResults::TakeHeader() {
  return --pending_ == 0 ? S_OK : Error().Raise(E_NOTIMPL);
}

HRESULT CKSLinkQueryResults::ApplyLink(IKSObject* target, REFGUID link, const GUID& id, bool add) {
  HRESULT hr = add ? target->AddRelationByID(GUID_NULL, id, link, 0) : target->RemoveChildByID(id, link);
  if (SUCCEEDED(hr)) ++changed_;
  return Error().TakeOverFailure(hr, target);
}

HRESULT CKSLinkQueryResults::AppendRows(LONG, LONG idsPerRow, LONG) {
  HRESULT hr = TakeHeader();
  if (FAILED(hr)) return hr;
  idsPerRow_ = idsPerRow;
  return S_OK;
}

HRESULT CKSLinkQueryResults::SetRows(LONG, LONG count, LONG idCount, const GUID* ids, LONG, const VARIANT*) {
  if (pending_ != 0 || !target_) return Error().Raise(E_NOTIMPL);
  if ((idCount != 0 && !ids) || count < 0 || idCount < 0 ||
      static_cast<long long>(idCount) != static_cast<long long>(count) * idsPerRow_) {
    return Error().Raise(E_INVALIDARG);
  }
  for (LONG at = 0; at < idCount; at += idsPerRow_) {
    HRESULT hr = ApplyLink(target_, link_, ids[at], add_);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CKSLinkQueryResults::AttachRowSource(IUnknown* source) {
  HRESULT hr = TakeHeader();
  if (FAILED(hr)) return hr;
  if (!source || !target_) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSRowSource> rows;
  if (FAILED(hr = Error().Ask(source, IID_IKSRowSource, rows.ReleaseAndGetAddressOf()))) return hr;
  ComPtr<IKSSection> section;
  hr = target_->GetSectionInterface(IID_IKSSection, &section);
  if (FAILED(hr) || !section) return Error().TakeOver(FAILED(hr) ? hr : E_UNEXPECTED, target_);
  LONG count = 0, columns = 0;
  if (FAILED(hr = rows->GetRowCount(&count))) return Error().TakeOver(hr, rows.Get());
  if (count == 0) return S_OK;
  if (FAILED(hr = rows->GetColumnCount(&columns))) return Error().TakeOver(hr, rows.Get());
  if (columns < 1) return Error().Raise(E_UNEXPECTED);
  for (LONG row = 0; row < count; ++row) {
    BStr text;
    GUID id{};
    if (FAILED(hr = rows->GetRowIdText(row, &text))) return Error().TakeOver(hr, rows.Get());
    if (FAILED(hr = section->IdFromString(text.Get(), &id))) return Error().TakeOver(hr, section.Get());
    if (FAILED(hr = ApplyLink(target_, link_, id, add_))) return hr;
  }
  return S_OK;
}

HRESULT CKSLinkQueryResults::ReadLinkedRows(IKSObject* target, REFGUID link, IUnknown* view) {
  if (!target || !view) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSTableView2> rows;
  if (FAILED(view->QueryInterface(IID_IKSTableView2, reinterpret_cast<void**>(&rows)))) {
    return Error().Raise(E_INVALIDARG);
  }
  LONG count = 0;
  HRESULT hr = rows->get_RowCount(&count);
  if (FAILED(hr)) return Error().TakeOver(hr, rows.Get());
  changed_ = 0;
  for (LONG row = 0; row < count && SUCCEEDED(hr); ++row) {
    GUID id{};
    hr = rows->GetRowId(row, &id);
    if (FAILED(hr)) {
      Error().TakeOver(hr, rows.Get());
    } else {
      hr = ApplyLink(target, link, id, true);
    }
  }
  if (FAILED(hr)) RevokeIfChanged(target);
  return hr;
}

}  // namespace edm
