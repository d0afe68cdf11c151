#include "KsDomainDirectory.h"

#include <Base/Errors.h>
#include <Base/WideString.h>
#include <Com/ErrorInfo.h>
#include <Directory/Ldap.h>
#include <Security/AccountDirectory.h>

namespace {

HRESULT DirectoryFailure(const std::u16string& domain, ULONG ldapCode) {
  const std::u16string text = u"The directory of the domain '" + domain + u"' cannot be reached.";
  return CvSetErrorInfo(HRESULT_FROM_WIN32(LdapMapErrorToWin32(ldapCode)), u"UserDatabase", text.c_str());
}

}  // namespace

bool KsIsOtherDomainName(const std::u16string& name, std::u16string* domain) {
  const size_t slash = name.find(u'\\');
  if (slash == std::u16string::npos) return false;
  const std::u16string prefix = name.substr(0, slash);
  if (cvsec::IsThisComputerName(prefix) || CvIEquals(prefix, cvsec::AccountDomainName()) ||
      CvIEquals(prefix, u"BUILTIN") || CvIEquals(prefix, u"NT AUTHORITY"))
    return false;
  *domain = prefix;
  return true;
}

HRESULT KsAskDomainDirectory(const std::u16string& domain) {
  LDAP* session = ldap_initW(domain.c_str(), LDAP_PORT);
  if (!session) return E_OUTOFMEMORY;
  const ULONG version = LDAP_VERSION3;
  ldap_set_optionW(session, LDAP_OPT_PROTOCOL_VERSION, &version);
  ldap_set_optionW(session, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  ULONG code = ldap_connect(session, nullptr);
  if (code == LDAP_SUCCESS) code = ldap_bind_sW(session, nullptr, nullptr, LDAP_AUTH_NEGOTIATE);
  ldap_unbind(session);
  if (code != LDAP_SUCCESS) return DirectoryFailure(domain, code);
  const std::u16string text = u"Accounts of the domain '" + domain + u"' cannot be looked up by this user database.";
  return CvSetErrorInfo(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), u"UserDatabase", text.c_str());
}
