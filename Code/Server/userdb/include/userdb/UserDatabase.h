// The user database of the vault server: its set-up and shut-down (called once each by the server's start-up
// and shut-down on the main thread) and the process-wide caches in front of it. Every function may be called from
// any thread; strings handed out are new BSTRs that the caller frees.
#pragma once

#include <Base/Export.h>
#include <Com/AutomationTypes.h>

CV_BEGIN_EXPORTS

// Reads "\Server" and "\Server\UserDatabase" below the product root, configures the provider and creates the
// work-list name cache. The first failure is returned (the server does not start without its user database).
HRESULT KsInitializeUserDatabase();
// Tells the provider chosen at set-up to let go of its database; the result is informational.
HRESULT KsShutdownUserDatabase();

// Minutes an entry of either cache lives: HKLM\<product root>\OML "UserGroupCacheTimeout", read once per process;
// 0 (or missing) means entries never expire.
DWORD KsGetUserCacheTimeout();

// One user's display strings, as the user cache keeps them.
struct KsUserInfo {
  BSTR accountName = nullptr;
  BSTR fullName = nullptr;
  BSTR displayName = nullptr;
};

// Stores copies under account (replacing an entry of the same key). E_INVALIDARG for a null name, record or string.
HRESULT KsUserCacheAdd(const OLECHAR* account, const KsUserInfo* record);
// S_OK with three new strings for a live entry; S_FALSE when there is none or it has expired (the expired entry is
// removed). E_INVALIDARG for a null name or record, or an output that is not null on entry.
HRESULT KsUserCacheLookup(const OLECHAR* account, KsUserInfo* record);
// Removes the entry of account, if any: S_FALSE (E_INVALIDARG for a null name).
HRESULT KsUserCacheRemove(const OLECHAR* account);

// The work-list name cache exists from the set-up on; before that adds are ignored and lookups miss.
// A null key or name fails with E_FAIL.
HRESULT KsWorkListNameCacheAdd(const OLECHAR* key, const OLECHAR* name, bool flag);
// S_OK with a new string and the flag (flag may be null) for a live entry; S_FALSE otherwise.
HRESULT KsWorkListNameCacheLookup(const OLECHAR* key, BSTR* name, bool* flag);
// Removes every entry whose name equals name exactly, whatever its key.
HRESULT KsWorkListNameCacheRemoveName(const OLECHAR* name);

CV_END_EXPORTS
