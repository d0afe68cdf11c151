// The repository's thin properties: each reads a value of the open section or of the object-layer server.
#include "repository/CKSDocumentRepository.h"

#include "edm/KsEdmCodes.h"
#include "edm/KsSectionEnvironment.h"

#include <vaultsvc/KsEnvironment.h>

#include <Base/WideString.h>
#include <Com/OleAuto.h>
#include <Security/Accounts.h>

#include <string_view>

namespace {
constexpr const OLECHAR kServerVersion[] = u"18.0";

// The name without its domain ("DOM\\alice" -> "alice").
std::u16string_view AccountPart(std::u16string_view name) {
  const size_t slash = name.rfind(u'\\');
  return slash == std::u16string_view::npos ? name : name.substr(slash + 1);
}

// Whether a user account has this name (as given or in lower case, the form account names take here).
bool IsUserAccount(std::u16string_view name) {
  for (const std::u16string& form : {std::u16string(name), CvToLower(name)}) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidLength = sizeof sid;
    OLECHAR domain[256];
    DWORD domainLength = 256;
    SID_NAME_USE use = SidTypeUnknown;
    if (LookupAccountNameW(nullptr, form.c_str(), sid, &sidLength, domain, &domainLength, &use) && use == SidTypeUser) {
      return true;
    }
  }
  return false;
}

// Whether the text names a user account other than the caller's own: such an identification would let the caller
// pass that account's document locks, which hold the identification of the session that took them (by default the
// account's name) and are compared without regard to letter case.
bool NamesAnotherAccount(const OLECHAR* text, const OLECHAR* self) {
  const std::u16string_view account = AccountPart(text);
  if (self && CvIEquals(account, AccountPart(self))) return false;
  return IsUserAccount(account);
}
}  // namespace

HRESULT CKSDocumentRepository::get_User(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return Error().TakeOverFailure(Section()->get_User(name), Section());
}

HRESULT CKSDocumentRepository::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return Error().TakeOverFailure(Section()->get_Name(name), Section());
}

HRESULT CKSDocumentRepository::get_MomentDate(DATE* moment) {
  if (!moment) return Error().Raise(E_INVALIDARG);
  *moment = 0;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return Error().TakeOverFailure(Section()->get_MomentDate(moment), Section());
}

HRESULT CKSDocumentRepository::get_Moment(VARIANT* moment) {
  if (!moment) return Error().Raise(E_INVALIDARG);
  VariantInit(moment);
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  // The moment the vault was opened at: VT_EMPTY for its current state.
  return VariantCopy(moment, const_cast<VARIANT*>(&moment_.Get()));
}

HRESULT CKSDocumentRepository::get_CreationDate(DATE* created) {
  if (!created) return Error().Raise(E_POINTER);
  *created = 0;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return Error().TakeOverFailure(Section()->get_CreationDate(created), Section());
}

HRESULT CKSDocumentRepository::get_ContextPath(BSTR* path) {
  if (!path) return Error().Raise(E_POINTER);
  *path = nullptr;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return Error().TakeOverFailure(Section()->get_ContextPath(path), Section());
}

HRESULT CKSDocumentRepository::get_Environment(IDispatch** environment) {
  if (!environment) return Error().Raise(E_POINTER);
  *environment = nullptr;
  HRESULT hr = NeedSection();
  if (FAILED(hr)) return hr;
  ComPtr<IKSEDMEnvironment> found;
  hr = edm::KsGetSectionEnvironment(Error(), Section(), &found);
  if (FAILED(hr)) return hr;
  *environment = found.Detach();
  return S_OK;
}

HRESULT CKSDocumentRepository::get_UsesExternalEnvironment(VARIANT_BOOL* external) {
  if (!external) return Error().Raise(E_POINTER);
  *external = VARIANT_FALSE;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return Error().TakeOverFailure(Section()->get_UsesExternalEnvironment(external), Section());
}

HRESULT CKSDocumentRepository::get_IsRevoked(VARIANT_BOOL* revoked) {
  if (!revoked) return Error().Raise(E_INVALIDARG);
  *revoked = VARIANT_FALSE;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  LONG value = 0;
  const HRESULT hr = Section()->get_IsRevoked(&value);
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  *revoked = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSDocumentRepository::get_ServerTime(DATE* now) {
  if (!now) return Error().Raise(E_POINTER);
  *now = 0;
  if (HRESULT hr = ConnectServer(); FAILED(hr)) return hr;
  return Error().TakeOverFailure(server_->get_ServerTimeGMT(now), server_.Get());
}

HRESULT CKSDocumentRepository::get_KSFSSharePath(BSTR* path) {
  if (!path) return Error().Raise(E_POINTER);
  *path = nullptr;
  if (HRESULT hr = ConnectServer(); FAILED(hr)) return hr;
  if (!server_) return Error().Raise(E_UNEXPECTED);
  return Error().TakeOverFailure(server_->get_KSFSSharePath(path), server_.Get());
}

HRESULT CKSDocumentRepository::get_DAVServerVersion(BSTR* version) {
  if (!version) return Error().Raise(E_POINTER);
  *version = SysAllocString(kServerVersion);
  return *version ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSDocumentRepository::get_SessionIdentification(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  ComPtr<IKSSection2> section;
  if (HRESULT hr = Error().Ask(Section(), IID_IKSSection2, &section); FAILED(hr)) return hr;
  return Error().TakeOverFailure(section->get_SessionIdentification(text), section.Get());
}

HRESULT CKSDocumentRepository::put_SessionIdentification(BSTR text) {
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  // Another account's name as this session's lock ID is the administrator's alone, as IgnoreDocumentLockID is.
  if (text && *text) {
    BStr self;
    if (HRESULT hr = Error().TakeOverFailure(Section()->get_User(&self), Section()); FAILED(hr)) return hr;
    if (NamesAnotherAccount(text, self.Get())) {
      if (HRESULT hr = RequireAdministration(); FAILED(hr)) return hr;
    }
  }
  ComPtr<IKSSection2> section;
  if (HRESULT hr = Error().Ask(Section(), IID_IKSSection2, &section); FAILED(hr)) return hr;
  return Error().TakeOverFailure(section->put_SessionIdentification(text), section.Get());
}

HRESULT CKSDocumentRepository::get_UseObjectContext(VARIANT_BOOL* use) {
  if (!use) return Error().Raise(E_POINTER);
  *use = VARIANT_FALSE;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  ComPtr<IKSSection2> section;
  if (HRESULT hr = Error().Ask(Section(), IID_IKSSection2, &section); FAILED(hr)) return hr;
  LONG value = 0;
  const HRESULT hr = section->get_UseObjectContext(&value);
  if (FAILED(hr)) return Error().TakeOver(hr, section.Get());
  *use = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSDocumentRepository::put_UseObjectContext(VARIANT_BOOL use) {
  if (use != VARIANT_TRUE && use != VARIANT_FALSE) return Error().Raise(E_INVALIDARG);
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  ComPtr<IKSSection2> section;
  if (HRESULT hr = Error().Ask(Section(), IID_IKSSection2, &section); FAILED(hr)) return hr;
  return Error().TakeOverFailure(section->put_UseObjectContext(use ? 1 : 0), section.Get());
}

HRESULT CKSDocumentRepository::get_DetectChangedDocuments(VARIANT_BOOL* detect) {
  if (!detect) return Error().Raise(E_POINTER);
  *detect = VARIANT_FALSE;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return GetSection()->get_DetectChangedDocuments(detect);
}

HRESULT CKSDocumentRepository::put_DetectChangedDocuments(VARIANT_BOOL detect) {
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return GetSection()->put_DetectChangedDocuments(detect);
}
