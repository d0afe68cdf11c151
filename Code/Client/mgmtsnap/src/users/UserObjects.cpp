#include "UserObjects.h"

#include "UserIds.h"
#include "UserState.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>

namespace {

CString Text(const BStr& text) { return CString(text.Get() ? text.Get() : u""); }

template <typename Found, typename Wanted>
HRESULT Narrow(HRESULT hr, Found* found, REFIID iid, Wanted** wanted) {
  if (SUCCEEDED(hr) && !found) hr = E_POINTER;
  if (SUCCEEDED(hr)) hr = found->QueryInterface(iid, reinterpret_cast<void**>(wanted));
  return hr;
}

}  // namespace

VARIANT KsNameVariant(const CString& text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(text.GetString());
  return value;
}

HRESULT KsGetUser(IICUserDB* database, const CString& name, IICUser5** user) {
  if (!database) return E_NOINTERFACE;
  VARIANT key = KsNameVariant(name);
  ComPtr<IICUser> found;
  const HRESULT hr = database->GetUser(key, &found);
  VariantClear(&key);
  return Narrow(hr, found.Get(), IID_IICUser5, user);
}

HRESULT KsGetGroup(IICUserDB* database, const CString& name, IICGroup3** group) {
  if (!database) return E_NOINTERFACE;
  VARIANT key = KsNameVariant(name);
  ComPtr<IICGroup> found;
  const HRESULT hr = database->GetGroup(key, &found);
  VariantClear(&key);
  return Narrow(hr, found.Get(), IID_IICGroup3, group);
}

ComPtr<IICUserDB7> KsUserDatabase7(IICUserDB* database) {
  ComPtr<IICUserDB7> newest;
  if (database) database->QueryInterface(IID_IICUserDB7, reinterpret_cast<void**>(&newest));
  return newest;
}

LONG KsUserFlags(IICUser5* user) {
  VARIANT_BOOL active = VARIANT_FALSE, locked = VARIANT_FALSE;
  VARIANT accounts;
  VariantInit(&accounts);
  user->get_Active(&active);
  user->get_Locked(&locked);
  user->get_Accounts(&accounts);
  LONG flags = 0;
  if (active != VARIANT_FALSE) flags |= kUserActive;
  if (!(V_VT(&accounts) & VT_ARRAY)) flags |= kUserNoAccount;
  if (locked != VARIANT_FALSE) flags |= kUserLocked;
  VariantClear(&accounts);
  return flags;
}

HRESULT KsReadUserRecord(IICUser5* user, KsListRecord* record) {
  BStr name, fullName;
  HRESULT hr = user->get_Name(&name);
  if (SUCCEEDED(hr)) hr = user->get_FullName(&fullName);
  if (SUCCEEDED(hr)) hr = user->get_Id(&record->id);
  if (FAILED(hr)) return hr;
  record->name = Text(name);
  record->text = fullName.Get() && *fullName.Get() ? Text(fullName) : record->name;
  record->image = KsUserStateImage(KsUserFlags(user));
  return S_OK;
}

HRESULT KsReadGroupRecord(IICGroup* group, KsListRecord* record) {
  BStr name, displayName;
  HRESULT hr = group->get_Name(&name);
  if (SUCCEEDED(hr)) hr = group->get_Id(&record->id);
  if (FAILED(hr)) return hr;
  ComPtr<IICGroup3> named;
  if (SUCCEEDED(group->QueryInterface(IID_IICGroup3, reinterpret_cast<void**>(&named)))) named->get_DisplayName(&displayName);
  record->name = Text(name);
  record->text = displayName.Get() && *displayName.Get() ? Text(displayName) : record->name;
  record->image = kImageGroupNode;
  return S_OK;
}
