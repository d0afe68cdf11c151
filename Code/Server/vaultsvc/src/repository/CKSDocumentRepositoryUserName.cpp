// The user's own context carries the user's full name as its display name (the account when the user database
// gives none). Names change in the directory, so each open compares the two and rewrites the display name when
// they differ. The user may not rename contexts, so the write runs in a second section of the vault switched into
// privileged mode with the key that section issues for it; the repository's own section is not changed.
#include "repository/CKSDocumentRepository.h"

#include "CKSPrivilegedAccess.h"

#include <Com/BStr.h>

HRESULT CKSDocumentRepository::RefreshCurrentUserName() {
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  ComPtr<IKSContext> current;
  HRESULT hr = Section()->get_Context(&current);
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  VARIANT_BOOL userMode = VARIANT_FALSE;
  if (FAILED(hr = current->get_IsUserMode(&userMode))) return Error().TakeOver(hr, current.Get());
  if (!userMode) return S_OK;
  ComPtr<IKSContext> parent, own;
  if (FAILED(hr = current->get_ParentContext(&parent))) return Error().TakeOver(hr, current.Get());
  if (FAILED(hr = parent->get_MyUserContext(&own))) return Error().TakeOver(hr, parent.Get());
  BStr account, fullName, shown;
  if (FAILED(hr = own->get_Name(&account))) return Error().TakeOver(hr, own.Get());
  // An account the user database cannot name (the server's own account among them) is named by itself.
  if (FAILED(hr = GetFullUserName(account.Get(), VARIANT_FALSE, &fullName))) return hr;
  if (FAILED(hr = own->get_DisplayName(&shown))) return Error().TakeOver(hr, own.Get());
  if (shown.View() == fullName.View()) return S_OK;  // case counts
  BStr idText;
  if (FAILED(hr = own->get_ID(&idText))) return Error().TakeOver(hr, own.Get());
  GUID id{};
  if (FAILED(hr = Section()->IdFromString(idText.Get(), &id))) return Error().TakeOver(hr, Section());
  return WriteContextName(current.Get(), id, fullName.Get());
}

HRESULT CKSDocumentRepository::WriteContextName(IKSContext* context, REFGUID id, BSTR name) {
  ComPtr<IKSExtendedDataStore2> store;
  HRESULT hr = Section()->get_DataStore(&store);
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  BStr sectionName;
  if (FAILED(hr = Section()->get_Name(&sectionName))) return Error().TakeOver(hr, Section());
  ComPtr<IKSSection> copy;
  hr = store->OpenSection(sectionName.Get(), context, 0, nullptr, 2, nullptr, &copy);
  if (FAILED(hr)) return Error().TakeOver(hr, store.Get());
  CKSPrivilegedAccess privileged(Error());
  if (FAILED(hr = privileged.Enter(copy.Get()))) return hr;
  ComPtr<IKSObject> object;
  if (FAILED(hr = copy->OpenObject(id, &object))) return Error().TakeOver(hr, copy.Get());
  if (FAILED(hr = object->PutDisplayName(name))) return Error().TakeOver(hr, object.Get());
  return Error().TakeOverFailure(copy->Commit(), copy.Get());
}
