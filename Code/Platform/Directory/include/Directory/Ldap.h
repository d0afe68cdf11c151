// The LDAP client calls. They are reached only once a domain controller was found, which never happens on a
// machine in no domain: a session can be made and configured, but connecting, binding and searching answer
// LDAP_SERVER_DOWN, and the result and entry calls see no results.
#pragma once

#include <Base/Export.h>

#include <Base/Types.h>

CV_BEGIN_EXPORTS

struct LDAP;
struct LDAPMessage;
struct berval {
  ULONG bv_len;
  char* bv_val;
};
struct l_timeval {
  LONG tv_sec;
  LONG tv_usec;
};

constexpr ULONG LDAP_SUCCESS = 0x00;
constexpr ULONG LDAP_NO_SUCH_OBJECT = 0x20;
constexpr ULONG LDAP_INVALID_CREDENTIALS = 0x31;
constexpr ULONG LDAP_SERVER_DOWN = 0x51;
constexpr ULONG LDAP_PARAM_ERROR = 0x59;
constexpr ULONG LDAP_NO_MEMORY = 0x5A;
constexpr ULONG LDAP_PORT = 389;
constexpr ULONG LDAP_SCOPE_BASE = 0;
constexpr ULONG LDAP_SCOPE_ONELEVEL = 1;
constexpr ULONG LDAP_SCOPE_SUBTREE = 2;
constexpr ULONG LDAP_AUTH_NEGOTIATE = 0x486;
constexpr int LDAP_OPT_REFERRALS = 0x08;
constexpr int LDAP_OPT_PROTOCOL_VERSION = 0x11;
constexpr int LDAP_VERSION3 = 3;
#define LDAP_OPT_OFF reinterpret_cast<void*>(0)
#define LDAP_OPT_ON reinterpret_cast<void*>(1)

extern "C" {
// A session for host and port (not yet connected); null only without memory.
LDAP* ldap_initW(const WCHAR* host, ULONG port);
ULONG ldap_set_optionW(LDAP* session, int option, const void* value);
// LDAP_SERVER_DOWN: there is no directory server.
ULONG ldap_connect(LDAP* session, l_timeval* timeout);
ULONG ldap_bind_sW(LDAP* session, const WCHAR* dn, const WCHAR* credentials, ULONG method);
// *result null.
ULONG ldap_search_sW(LDAP* session, const WCHAR* base, ULONG scope, const WCHAR* filter, WCHAR** attributes,
                     ULONG attributesOnly, LDAPMessage** result);
ULONG ldap_count_entries(LDAP* session, LDAPMessage* result);
LDAPMessage* ldap_first_entry(LDAP* session, LDAPMessage* result);
LDAPMessage* ldap_next_entry(LDAP* session, LDAPMessage* entry);
WCHAR** ldap_get_valuesW(LDAP* session, LDAPMessage* entry, const WCHAR* attribute);
berval** ldap_get_values_lenW(LDAP* session, LDAPMessage* entry, const WCHAR* attribute);
ULONG ldap_count_valuesW(WCHAR** values);
ULONG ldap_count_values_len(berval** values);
ULONG ldap_value_freeW(WCHAR** values);
ULONG ldap_value_free_len(berval** values);
ULONG ldap_msgfree(LDAPMessage* result);
ULONG ldap_unbind(LDAP* session);
// The Win32 code of an LDAP result (ERROR_GEN_FAILURE for one it does not know).
ULONG LdapMapErrorToWin32(ULONG ldapError);
}

// The wide forms are the ones the names stand for, as with the platform's Unicode builds.
#define ldap_init ldap_initW
#define ldap_set_option ldap_set_optionW
#define ldap_bind_s ldap_bind_sW
#define ldap_search_s ldap_search_sW
#define ldap_get_values ldap_get_valuesW
#define ldap_get_values_len ldap_get_values_lenW
#define ldap_count_values ldap_count_valuesW
#define ldap_value_free ldap_value_freeW

CV_END_EXPORTS
