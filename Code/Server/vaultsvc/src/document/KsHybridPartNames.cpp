#include "KsHybridPartNames.h"

#include "KsFSObjectNames.h"
#include "KsModelIds.h"

#include <Engine/EngineLinks.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsDocument.h>

namespace edm {

namespace {

// The parts of object, in their order: the hybrid link is hidden from the plain enumeration of children, the
// table of the linked objects shows it.
HRESULT PartIds(CKSError& error, IKSObject* object, std::vector<GUID>* ids) {
  ids->clear();
  ComPtr<IInternalKSObject2> internal;
  HRESULT hr = error.Ask(object, IID_IInternalKSObject2, internal.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  LONG count = 0;
  if (FAILED(hr = internal->GetHybridPartCount(&count))) return error.TakeOver(hr, internal.Get());
  if (count <= 0) return S_OK;
  ComPtr<IUnknown> view;
  hr = internal->GetChildrenTable(kKsRelatedItemLink, GUID_NULL, IID_IKSDocument, 0, nullptr, 0, &view);
  if (SUCCEEDED(hr) && !view) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, internal.Get());
  ComPtr<IKSTableView2> rows;
  if (FAILED(hr = error.Ask(view.Get(), IID_IKSTableView2, rows.ReleaseAndGetAddressOf()))) return hr;
  LONG rowCount = 0;
  if (FAILED(hr = rows->get_RowCount(&rowCount))) return error.TakeOver(hr, rows.Get());
  ids->resize(static_cast<size_t>(rowCount));
  for (LONG row = 0; row < rowCount; ++row) {
    if (FAILED(hr = rows->GetRowId(row, &(*ids)[static_cast<size_t>(row)]))) return error.TakeOver(hr, rows.Get());
  }
  return S_OK;
}

}  // namespace

HRESULT KsNameHybridPartsIn(CKSEDMBase& wrapper, IKSObject* object, IKSObject* target, bool renameAllowed,
                            std::vector<KsPartRename>* renames) {
  CKSError& error = wrapper.Error();
  renames->clear();
  std::vector<GUID> ids;
  HRESULT hr = PartIds(error, object, &ids);
  if (FAILED(hr) || ids.empty()) return hr;
  IKSInternalSection* section = wrapper.GetSection();
  if (!section) return error.Raise(E_UNEXPECTED);
  for (const GUID& id : ids) {
    ComPtr<IKSObject> part;
    if (FAILED(hr = section->OpenObject(id, &part))) return error.TakeOver(hr, section);
    BStr present, name;
    if (FAILED(hr = part->GetDisplayName(&present))) return error.TakeOver(hr, part.Get());
    bool changed = false;
    hr = KsMakeUniqueCopyName(wrapper, present.Get(), kKsDocumentContainmentLink, target, renameAllowed, &name,
                              &changed, &id);
    if (FAILED(hr)) return hr;
    if (changed) renames->push_back({part, std::move(name)});
  }
  return S_OK;
}

HRESULT KsStorePartNames(CKSEDMBase& wrapper, const std::vector<KsPartRename>& renames) {
  for (const KsPartRename& rename : renames) {
    HRESULT hr = rename.part->PutDisplayName(rename.name.Get());
    if (FAILED(hr)) return wrapper.Error().TakeOver(hr, rename.part.Get());
  }
  return S_OK;
}

}  // namespace edm
