#include "CICUserDatabase.h"

#include "CUserDirectory.h"

#include <Com/OleAuto.h>

#include <memory>

namespace {

HRESULT Answer(const std::u16string& text, BSTR* out) {
  *out = SysAllocString(text.c_str());
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

const CvInterfaceEntry* CICUserDatabase::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CICUserDatabase, IICUserDBAccounts>(), CvEndEntry()};
  return table;
}

HRESULT CICUserDatabase::Create(IUnknown* outer, REFIID iid, void** ppv) {
  return CvCreator<CICUserDatabase>::CreateInstance(outer, iid, ppv);
}

HRESULT CICUserDatabase::GetUserName(IUnknown*, BSTR logonName, BSTR* userName) {
  if (!userName) return E_POINTER;
  *userName = nullptr;
  std::shared_ptr<CUserDirectory> directory;
  HRESULT hr = CUserDirectory::Current(&directory);
  if (FAILED(hr)) return hr;
  cvsec::DirectoryUser user;
  if (FAILED(hr = directory->ResolveAccount(logonName, &user))) return hr;
  std::u16string name;
  if (FAILED(hr = directory->WorkListName(user.name, &name))) return hr;
  return Answer(name, userName);
}

HRESULT CICUserDatabase::GetFullName(BSTR account, BSTR* fullName) {
  if (!fullName) return E_POINTER;
  *fullName = nullptr;
  std::shared_ptr<CUserDirectory> directory;
  HRESULT hr = CUserDirectory::Current(&directory);
  if (FAILED(hr)) return hr;
  cvsec::DirectoryUser user;
  if (FAILED(hr = directory->ResolveAccount(account, &user))) return hr;
  return Answer(user.fullName.empty() ? user.name : user.fullName, fullName);
}

HRESULT CICUserDatabase::CheckAccount(IUnknown*, BSTR logonName, SHORT* locked, BSTR* userName) {
  if (!locked || !userName) return E_POINTER;
  *locked = 0;
  *userName = nullptr;
  std::shared_ptr<CUserDirectory> directory;
  HRESULT hr = CUserDirectory::Current(&directory);
  if (FAILED(hr)) return hr;
  cvsec::DirectoryUser user;
  if (FAILED(hr = directory->ResolveAccount(logonName, &user))) return hr;
  UserRecord record;
  if (FAILED(hr = directory->Record(user.name, &record))) return hr;
  *locked = record.locked ? 1 : 0;
  return Answer(record.workListName.empty() ? user.name : record.workListName, userName);
}
