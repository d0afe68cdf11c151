// CKSSection: the names its transaction gives children of folders, claimed just before it commits, and the text
// of a commit that another transaction came before with one of those names (KsChildNameClaims.h).
#include "CKSSection.h"

#include <Engine/EngineCodes.h>

#include <string>

void CKSSection::NoteNamedChild(REFGUID child, const CKSSimpleContext& path) {
  // A joined transaction is committed by its coordinator: the claim must be written into it before that commit.
  if (CKSSection* committer = coordinator_ ? KsSectionOf(coordinator_.Get()) : nullptr) {
    committer->NoteNamedChild(child, path);
    return;
  }
  nameClaims_.Note(child, path.GetLevelCount(), path.GetLevelIds());
}

HRESULT CKSSection::CommitTransaction() {
  HRESULT hr = WriteNameClaims();
  if (FAILED(hr)) {
    // The names could not be held: nothing of the transaction is kept rather than names that might clash.
    transaction_->Abort();
    return hr;
  }
  hr = transaction_->Commit();
  if (SUCCEEDED(hr)) return hr;
  Error().TakeOver(hr, transaction_.Get());
  if (hr == KSCI_E_NEWER_VALUE_EXIST) DescribeNameConflict();
  return hr;
}

HRESULT CKSSection::WriteNameClaims() {
  if (nameClaims_.Empty()) return S_OK;
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = get_CompoundItemService(&service);
  return FAILED(hr) ? hr : nameClaims_.Write(Error(), service.Get());
}

// The engine names the claim's attribute and the folder's item; the client is told what happened to its work.
void CKSSection::DescribeNameConflict() {
  const OLECHAR* engineText = Error().Description();
  const std::u16string name = nameClaims_.ConflictingName(engineText ? engineText : u"");
  if (name.empty()) return;
  const std::u16string text = u"Another transaction gave the name '" + name +
                              u"' to a document or folder of the same folder and committed first; nothing of this "
                              u"transaction was applied. Look the name up again and repeat the work.";
  Error().SetDescription(const_cast<LPOLESTR>(text.c_str()));
}
