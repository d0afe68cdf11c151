#include "KsHybridPartNames.h"

#include "edm/KsEdmCodes.h"
#include "document/KsFSObjectNames.h"
#include "KsModelIds.h"

#include <Engine/EngineLinks.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsDocument.h>

#include <algorithm>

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
                            bool filedThere, std::vector<KsPartRename>* renames, std::vector<std::u16string>* chosen) {
  CKSError& error = wrapper.Error();
  renames->clear();
  std::vector<GUID> ids;
  HRESULT hr = PartIds(error, object, &ids);
  if (FAILED(hr) || ids.empty()) return hr;
  IKSInternalSection* section = wrapper.GetSection();
  if (!section) return error.Raise(E_UNEXPECTED);
  std::vector<std::u16string> given;
  if (!chosen) chosen = &given;
  // The names free there are kept first, so that no part loses its name to a part named anew.
  std::vector<KsPartRename> taken;
  for (const GUID& id : ids) {
    ComPtr<IKSObject> part;
    if (FAILED(hr = section->OpenObject(id, &part))) return error.TakeOver(hr, section);
    BStr present, name;
    if (FAILED(hr = part->GetDisplayName(&present))) return error.TakeOver(hr, part.Get());
    bool changed = false;
    hr = KsMakeUniqueCopyName(wrapper, present.Get(), kKsDocumentContainmentLink, target, false, &name, &changed,
                              filedThere ? &id : nullptr, chosen);
    if (SUCCEEDED(hr)) {
      chosen->emplace_back(present.View());
      continue;
    }
    if (hr != KSEDM_E_FSOBJECTALREADYEXISTS || !renameAllowed) return hr;
    error.ClearErrorInfo();
    taken.push_back({part, std::move(present), BStr()});
  }
  for (KsPartRename& rename : taken) {
    GUID id{};
    if (FAILED(hr = rename.part->GetID(&id))) return error.TakeOver(hr, rename.part.Get());
    bool changed = false;
    hr = KsMakeUniqueCopyName(wrapper, rename.present.Get(), kKsDocumentContainmentLink, target, true, &rename.name,
                              &changed, filedThere ? &id : nullptr, chosen);
    if (FAILED(hr)) return hr;
    chosen->emplace_back(rename.name.View());
    renames->push_back(std::move(rename));
  }
  return S_OK;
}

HRESULT KsNameWithPartsIn(CKSEDMBase& wrapper, IKSObject* object, REFGUID ownLink, bool withParts,
                          IKSObject* target, bool renameAllowed, bool renameOnConflict, KsNamesInTarget* names) {
  CKSError& error = wrapper.Error();
  names->changed = false;
  names->parts.clear();
  HRESULT hr = object->GetDisplayName(&names->name);
  if (FAILED(hr)) return error.TakeOver(hr, object);
  if (!target) return S_OK;
  const BStr present(names->name);
  if (!renameAllowed) {
    // Checked as they are, the parts first: a refusal comes before anything is named.
    bool rename = false;
    std::vector<KsPartRename> unused;
    hr = withParts ? KsNameHybridPartsIn(wrapper, object, target, false, false, &unused) : S_OK;
    if (hr == KSEDM_E_FSOBJECTALREADYEXISTS && renameOnConflict) {
      error.ClearErrorInfo();
      rename = true;
      hr = S_OK;
    }
    if (FAILED(hr)) return hr;
    hr = KsMakeUniqueCopyName(wrapper, present.Get(), ownLink, target, false, &names->name, &names->changed, nullptr);
    if (hr == KSEDM_E_FSOBJECTALREADYEXISTS && renameOnConflict) {
      error.ClearErrorInfo();
      rename = true;
      hr = S_OK;
    }
    if (FAILED(hr) || !rename) return hr;
  }
  // The object keeps its name when it is free there; the parts are named around it, and the object, named anew,
  // around them.
  std::vector<std::u16string> chosen;
  hr = KsMakeUniqueCopyName(wrapper, present.Get(), ownLink, target, false, &names->name, &names->changed, nullptr);
  const bool keeps = SUCCEEDED(hr);
  if (hr == KSEDM_E_FSOBJECTALREADYEXISTS) {
    error.ClearErrorInfo();
  } else if (FAILED(hr)) {
    return hr;
  }
  if (keeps) chosen.emplace_back(present.View());
  if (withParts && FAILED(hr = KsNameHybridPartsIn(wrapper, object, target, true, false, &names->parts, &chosen))) {
    return hr;
  }
  if (keeps) return S_OK;
  return KsMakeUniqueCopyName(wrapper, present.Get(), ownLink, target, true, &names->name, &names->changed, nullptr,
                              &chosen);
}

HRESULT KsRenamesOfCopy(CKSEDMBase& wrapper, IKSObject* copy, std::vector<KsPartRename>* renames) {
  CKSError& error = wrapper.Error();
  if (renames->empty()) return S_OK;
  std::vector<GUID> ids;
  HRESULT hr = PartIds(error, copy, &ids);
  if (FAILED(hr)) return hr;
  IKSInternalSection* section = wrapper.GetSection();
  if (!section) return error.Raise(E_UNEXPECTED);
  std::vector<KsPartRename> parts;  // the copy's parts not yet given a name: each with its present one
  for (const GUID& id : ids) {
    ComPtr<IKSObject> part;
    if (FAILED(hr = section->OpenObject(id, &part))) return error.TakeOver(hr, section);
    BStr present;
    if (FAILED(hr = part->GetDisplayName(&present))) return error.TakeOver(hr, part.Get());
    parts.push_back({part, std::move(present), BStr()});
  }
  for (KsPartRename& rename : *renames) {
    auto match = std::find_if(parts.begin(), parts.end(), [&rename](const KsPartRename& part) {
      return part.part && part.present.View() == rename.present.View();
    });
    if (match == parts.end()) return error.Raise(E_UNEXPECTED);  // the copy lacks a part of its source
    rename.part = std::move(match->part);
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
