#include "CKSDocumentRepositoryCounter.h"

#include "edm/KsEdmErrorTable.h"

CKSDocumentRepositoryCounter::CKSDocumentRepositoryCounter(IUnknown* module)
    : CKSObjectCounter(nullptr), module_(module) {
  SetForm(KsBaseForm::VaultServer);
  Error().SetErrorTable(KsGetEdmErrorTable());
  Error().SetInterfaceId(IID_IKSObjectCounter);
}

// Its identity is its counter face.
void* CKSDocumentRepositoryCounter::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSObjectCounter) return static_cast<IKSObjectCounter*>(this);
  return CKSObjectCounter::GetInterface(iid);
}
