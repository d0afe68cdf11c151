#include "edm/KsRealUsers.h"

#include "CKSError.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <Security/Accounts.h>
#include <Security/Sid.h>

#include <string>
#include <vector>

namespace edm {

namespace {

constexpr OLECHAR kInternalNamePath[] = u"CommonPropertySet._INTERNALNAME";
constexpr OLECHAR kSharedUserContext[] = u"*";
constexpr ULONG kDiffers = 6;

// The account name of a well-known SID of the NT authority with one sub-authority, looked up on this computer.
bool WellKnownAccountName(DWORD subAuthority, std::u16string* name) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID sid = nullptr;
  if (!AllocateAndInitializeSid(&nt, 1, subAuthority, 0, 0, 0, 0, 0, 0, 0, &sid)) return false;
  OLECHAR account[1024], domain[1024];
  DWORD accountLength = 1024, domainLength = 1024;
  SID_NAME_USE use{};
  const bool found = LookupAccountSidW(nullptr, sid, account, &accountLength, domain, &domainLength, &use) != 0;
  FreeSid(sid);
  if (found) *name = account;
  return found;
}

}  // namespace

HRESULT KsQueryRealUsers(CKSError& error, IKSObjectQuery* users, IKSObjectQuery** real) {
  if (!users || !real) return error.Raise(E_INVALIDARG);
  *real = nullptr;
  std::vector<std::u16string> names{kSharedUserContext};
  std::u16string name;
  if (WellKnownAccountName(SECURITY_LOCAL_SYSTEM_RID, &name)) names.push_back(name);
  if (WellKnownAccountName(SECURITY_ANONYMOUS_LOGON_RID, &name)) names.push_back(name);
  std::vector<BStr> paths;
  std::vector<VariantValue> values;
  for (const std::u16string& excluded : names) {
    paths.emplace_back(kInternalNamePath);
    values.emplace_back(excluded.c_str());
  }
  std::vector<BSTR> pathTexts;
  std::vector<VARIANT> valueArray;
  for (size_t i = 0; i < names.size(); ++i) {
    pathTexts.push_back(paths[i].Get());
    valueArray.push_back(values[i].Get());
  }
  std::vector<ULONG> operators(names.size(), kDiffers);
  HRESULT hr = users->SelectByPaths(0, static_cast<ULONG>(names.size()), pathTexts.data(), operators.data(),
                                    valueArray.data(), 0, 0, real);
  if (SUCCEEDED(hr) && !*real) hr = E_UNEXPECTED;
  return FAILED(hr) ? error.TakeOver(hr, users) : S_OK;
}

}  // namespace edm
