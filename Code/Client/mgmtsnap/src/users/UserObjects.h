// Reaching users and groups of the user database by name, and what the lists of the user-management dialogs and
// pages show of them: a record with the object's name (its key in the database), the text shown (a user's full
// name or a group's display name, the name when that is empty), its picture and its id.
#pragma once

#include <userdb/UserDatabaseProvider.h>

#include <Base/CString.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>

struct KsListRecord {
  CString name;
  CString text;
  int image = 0;
  LONG id = -1;
};

// The user or group of that name (failures as the database gives them; E_POINTER when it answers none).
HRESULT KsGetUser(IICUserDB* database, const CString& name, IICUser5** user);
HRESULT KsGetGroup(IICUserDB* database, const CString& name, IICGroup3** group);
// The database's version that creates and deletes; null when it has none.
ComPtr<IICUserDB7> KsUserDatabase7(IICUserDB* database);
// A user's state flags (active, no account, locked) as the user table holds them.
LONG KsUserFlags(IICUser5* user);
// The records of a user and of a group as read from their objects; the first failing read's result.
HRESULT KsReadUserRecord(IICUser5* user, KsListRecord* record);
HRESULT KsReadGroupRecord(IICGroup* group, KsListRecord* record);
// A VT_BSTR VARIANT of text (to be cleared by the caller).
VARIANT KsNameVariant(const CString& text);

// Calls visit(item) for every member of a users or groups collection in order; the first failure (of the
// collection or of visit) ends the walk and is returned.
template <typename Item, typename Collection, typename Visit>
HRESULT KsForEachItem(Collection* collection, Visit visit) {
  if (!collection) return E_POINTER;
  LONG count = 0;
  HRESULT hr = collection->get_Count(&count);
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    ComPtr<Item> item;
    hr = collection->get_Item(index, &item);
    if (SUCCEEDED(hr) && !item) hr = E_POINTER;
    if (SUCCEEDED(hr)) hr = visit(item.Get());
  }
  return hr;
}
