#include "CKSWorkflowRepair.h"

#include "KsModelIds.h"
#include "KsPropertyNames.h"
#include "edm/KsWorkflowStatusText.h"

#include <Com/VariantValue.h>
#include "CKSError.h"
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>

#include <algorithm>

namespace edm {

namespace {

constexpr char16_t kWorkflowSet[] = u"KSDocumentWorkFlowPropertySet";
constexpr char16_t kVersionableSet[] = u"KSVersionablePropertySet";
constexpr LONG kStatusReleased = 1;
constexpr LONG kStatusWorkingCopy = 512;
constexpr LONG kStatusUnchanged = 1024;
constexpr LONG kStatusRetired = 2048;

bool Unset(const VARIANT& value) { return value.vt == VT_NULL || value.vt == VT_EMPTY; }

VariantValue Long(LONG value) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = value;
  return VariantValue(v);
}

}  // namespace

HRESULT CKSWorkflowRepair::Run(const std::vector<GUID>& documents) {
  if (documents.empty()) return S_OK;
  HRESULT hr = Prepare();
  for (size_t i = 0; SUCCEEDED(hr) && i < documents.size(); ++i) {
    hr = RepairDocument(documents[i]);
    if (SUCCEEDED(hr) && (i + 1) % kDocumentsPerCommit == 0 && i + 1 < documents.size()) {
      hr = error_.TakeOverFailure(items_->Flush(1), items_.Get());
    }
  }
  return hr;
}

HRESULT CKSWorkflowRepair::Prepare() {
  HRESULT hr = KsPropertyPathOfText(error_, kWorkflowSet, u"_PET2_REMOTE_STATUS", &status_, nullptr, nullptr);
  if (SUCCEEDED(hr)) {
    hr = KsPropertyPathOfText(error_, kWorkflowSet, u"_PET2_REMOTE_TODOACTION", &toDoAction_, nullptr, nullptr);
  }
  if (SUCCEEDED(hr)) {
    hr = KsPropertyPathOfText(error_, kWorkflowSet, u"_PET2_REMOTE_STATUSTEXT", &statusText_, nullptr, nullptr);
  }
  if (SUCCEEDED(hr)) {
    hr = KsPropertyPathOfText(error_, kVersionableSet, u"_PET3_REMOTE_UNDERREVISIONBY", &underRevisionBy_, nullptr,
                              nullptr);
  }
  if (SUCCEEDED(hr)) {
    hr = KsPropertyPathOfText(error_, kWorkflowSet, u"_PET2_REMOTE_TODOPERSON", &toDoPerson_, nullptr, nullptr);
  }
  if (SUCCEEDED(hr)) hr = KsGetWorkflowStatusText(error_, kStatusWorkingCopy, true, 0, &workingText_, true);
  if (SUCCEEDED(hr)) hr = KsGetWorkflowStatusText(error_, kStatusReleased, true, 0, &otherText_);
  if (FAILED(hr)) return hr;
  workingAction_ = BStr(u"Change");
  otherAction_ = BStr(u"None");
  ComPtr<IKSExtendedSection> extended;
  if (FAILED(hr = error_.Ask(section_.Get(), IID_IKSExtendedSection, &extended))) return hr;
  if (FAILED(hr = extended->get_CompoundItemService(&items_))) return error_.TakeOver(hr, extended.Get());
  ComPtr<IKSObject> root, base;
  if (FAILED(hr = section_->get_RootObject(&root))) return error_.TakeOver(hr, section_.Get());
  if (FAILED(hr = root->GetUniqueChild(kKsSubContextLink, &base)) || !base) {
    return FAILED(hr) ? error_.TakeOver(hr, root.Get()) : error_.Raise(E_UNEXPECTED);
  }
  return error_.TakeOverFailure(base->GetID(&base_), base.Get());
}

HRESULT CKSWorkflowRepair::RepairDocument(const GUID& id) {
  ComPtr<IKSItem> item;
  HRESULT hr = items_->OpenItem(id, &item);
  if (FAILED(hr)) return error_.TakeOver(hr, items_.Get());
  VariantValue last;
  if (FAILED(hr = item->GetAttribute(BStr(u"__LAST_CONTEXT").Get(), 0, nullptr, last.Ptr()))) {
    return error_.TakeOver(hr, item.Get());
  }
  if (Unset(last.Get())) return S_OK;
  if (last.Type() != VT_BSTR) return error_.Raise(E_UNEXPECTED);
  GUID lastId{};
  if (FAILED(hr = section_->IdFromString(last.Get().bstrVal, &lastId))) return error_.TakeOver(hr, section_.Get());
  std::vector<GUID> path;
  bool userContext = false;
  if ((hr = ContextPath(lastId, &path, &userContext)) != S_OK) return FAILED(hr) ? hr : S_OK;
  for (size_t i = 0; i < path.size(); ++i) {
    error_.ClearErrorInfo();
    const bool working = userContext && i + 1 == path.size();
    hr = RepairLevel(item.Get(), path, static_cast<LONG>(i + 1), working);
    if (FAILED(hr) && mode_ == Mode::kWhereNeeded) {
      error_.ClearErrorInfo();  // a repair on request passes over a level it cannot repair
      hr = S_OK;
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CKSWorkflowRepair::ContextPath(const GUID& last, std::vector<GUID>* path, bool* userContext) {
  ComPtr<IKSObject> context;
  HRESULT hr = section_->OpenObject(last, &context);
  if (FAILED(hr)) return error_.TakeOver(hr, section_.Get());
  ComPtr<IKSExtendedObject> extended;
  if (FAILED(hr = error_.Ask(context.Get(), IID_IKSExtendedObject, &extended))) return hr;
  VariantValue user;
  if (FAILED(hr = extended->GetAttribute(BStr(u"_USER_CONTEXT").Get(), user.Ptr()))) {
    return error_.TakeOver(hr, extended.Get());
  }
  if (user.Type() != VT_BOOL && !Unset(user.Get())) return S_FALSE;
  *userContext = user.Type() == VT_BOOL && user.Get().boolVal != VARIANT_FALSE;
  GUID current = last;
  REFGUID firstLink = *userContext ? kKsUserContextLink : kKsSubContextLink;
  for (const GUID* link = &firstLink;; link = &kKsSubContextLink) {
    path->push_back(current);
    if (current == base_) break;
    ComPtr<IKSObject> parent;
    hr = context->GetUniqueParent(*link, &parent);
    if (hr == KSOM_E_CANNOTGETUNIQUEPARENT || (SUCCEEDED(hr) && !parent)) {
      error_.ClearErrorInfo();
      path->clear();
      return S_FALSE;
    }
    if (FAILED(hr)) return error_.TakeOver(hr, context.Get());
    if (FAILED(hr = parent->GetID(&current))) return error_.TakeOver(hr, parent.Get());
    context = parent;
  }
  std::reverse(path->begin(), path->end());
  return S_OK;
}

bool CKSWorkflowRepair::NeedsRepair(const VARIANT& status, bool working) const {
  if (Unset(status)) return true;
  if (mode_ == Mode::kFillMissing || working) return false;
  return status.vt != VT_I4 ||
         (status.lVal != kStatusReleased && status.lVal != kStatusUnchanged && status.lVal != kStatusRetired);
}

HRESULT CKSWorkflowRepair::RepairLevel(IKSItem* item, std::vector<GUID>& path, LONG levels, bool working) {
  VariantValue status;
  HRESULT hr = item->GetAttribute(status_.Get(), levels, path.data(), status.Ptr());
  if (FAILED(hr)) return error_.TakeOver(hr, item);
  if (!NeedsRepair(status.Get(), working)) return S_OK;
  const struct {
    const BStr& name;
    VariantValue value;
  } writes[] = {
      {toDoAction_, VariantValue(working ? workingAction_.Get() : otherAction_.Get())},
      {status_, Long(working ? kStatusWorkingCopy : kStatusReleased)},
      {statusText_, VariantValue(working ? workingText_.Get() : otherText_.Get())},
  };
  for (const auto& write : writes) {
    if (FAILED(hr = item->SetAttribute(write.name.Get(), 1, levels, path.data(), write.value.Get()))) {
      return error_.TakeOver(hr, item);
    }
  }
  if (!working) return S_OK;
  VariantValue reviser;
  if (FAILED(hr = item->GetAttribute(underRevisionBy_.Get(), levels, path.data(), reviser.Ptr()))) {
    return error_.TakeOver(hr, item);
  }
  if (reviser.Type() != VT_BSTR) return S_OK;
  hr = item->SetAttribute(toDoPerson_.Get(), 1, levels, path.data(), reviser.Get());
  return FAILED(hr) ? error_.TakeOver(hr, item) : S_OK;
}

}  // namespace edm
