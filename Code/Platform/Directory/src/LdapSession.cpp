// The LDAP client calls without a directory server (see Directory/Ldap.h): sessions exist so that callers can set
// them up and tear them down as usual; everything that would reach a server answers LDAP_SERVER_DOWN.
#include <Base/Errors.h>
#include <Directory/Ldap.h>

#include <new>
#include <string>

struct LDAP {
  std::u16string host;
  ULONG port = LDAP_PORT;
};

namespace {
constexpr ULONG ERROR_DS_NO_SUCH_OBJECT = 8240;
constexpr ULONG ERROR_DS_SERVER_DOWN = 8250;
}  // namespace

extern "C" LDAP* ldap_initW(const WCHAR* host, ULONG port) {
  return new (std::nothrow) LDAP{host ? host : u"", port};
}

extern "C" ULONG ldap_set_optionW(LDAP* session, int option, const void* value) {
  return session ? LDAP_SUCCESS : LDAP_PARAM_ERROR;
}

extern "C" ULONG ldap_connect(LDAP* session, l_timeval* timeout) {
  return session ? LDAP_SERVER_DOWN : LDAP_PARAM_ERROR;
}

extern "C" ULONG ldap_bind_sW(LDAP* session, const WCHAR* dn, const WCHAR* credentials, ULONG method) {
  return session ? LDAP_SERVER_DOWN : LDAP_PARAM_ERROR;
}

extern "C" ULONG ldap_search_sW(LDAP* session, const WCHAR* base, ULONG scope, const WCHAR* filter,
                                WCHAR** attributes, ULONG attributesOnly, LDAPMessage** result) {
  if (result) *result = nullptr;
  return session ? LDAP_SERVER_DOWN : LDAP_PARAM_ERROR;
}

extern "C" ULONG ldap_count_entries(LDAP* session, LDAPMessage* result) { return 0; }
extern "C" LDAPMessage* ldap_first_entry(LDAP* session, LDAPMessage* result) { return nullptr; }
extern "C" LDAPMessage* ldap_next_entry(LDAP* session, LDAPMessage* entry) { return nullptr; }
extern "C" WCHAR** ldap_get_valuesW(LDAP* session, LDAPMessage* entry, const WCHAR* attribute) { return nullptr; }
extern "C" berval** ldap_get_values_lenW(LDAP* session, LDAPMessage* entry, const WCHAR* attribute) {
  return nullptr;
}
extern "C" ULONG ldap_count_valuesW(WCHAR** values) { return 0; }
extern "C" ULONG ldap_count_values_len(berval** values) { return 0; }
extern "C" ULONG ldap_value_freeW(WCHAR** values) { return LDAP_SUCCESS; }
extern "C" ULONG ldap_value_free_len(berval** values) { return LDAP_SUCCESS; }
extern "C" ULONG ldap_msgfree(LDAPMessage* result) { return LDAP_SUCCESS; }

extern "C" ULONG ldap_unbind(LDAP* session) {
  if (!session) return LDAP_PARAM_ERROR;
  delete session;
  return LDAP_SUCCESS;
}

// The codes this stand-in gives, and the common ones; the directory back end brings the full table.
extern "C" ULONG LdapMapErrorToWin32(ULONG ldapError) {
  switch (ldapError) {
    case LDAP_SUCCESS:
      return ERROR_SUCCESS;
    case LDAP_NO_SUCH_OBJECT:
      return ERROR_DS_NO_SUCH_OBJECT;
    case LDAP_INVALID_CREDENTIALS:
      return ERROR_LOGON_FAILURE;
    case LDAP_SERVER_DOWN:
      return ERROR_DS_SERVER_DOWN;
    case LDAP_PARAM_ERROR:
      return ERROR_INVALID_PARAMETER;
    case LDAP_NO_MEMORY:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_GEN_FAILURE;
  }
}
