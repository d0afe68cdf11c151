#include <Ksl/UserTables.h>

#include <Ccl/CcVariant.h>
#include <Ccl/_com_error.h>

#include <Com/ComPtr.h>

#include <objsrv/KsomServer.h>
#include <userdb/UserDatabaseProvider.h>
#include <vaultsvc/KsedmRepository.h>

#include <array>

namespace KSL {

namespace {

// map(k) for k from 0 to 21; -1 where a user table column has no source.
constexpr std::array<int, 22> kUserColumnMap = {0,  1,  2,  5,  3,  -1, 4,  6,  7,  -1, -1,
                                                -1, 10, 11, 12, 13, 14, 15, -1, 8,  9,  16};

// Result column 11 is built from the database's boolean columns map(19), map(20) and map(21).
constexpr std::array<std::pair<int, LONG>, 3> kFlagSources = {
    {{19, KS_USER_FLAG_1}, {20, KS_USER_FLAG_4}, {21, KS_USER_FLAG_8}}};

HRESULT Finish(HRESULT hr, DWORD flags) {
  if (FAILED(hr) && (flags & KS_TABLE_THROW)) CcThrowIfFailed(hr);
  return hr;
}

HRESULT UserDatabaseOfServer(IUnknown* source, IICUserDB** database) {
  ComPtr<IKSServer8> server;
  if (!source || FAILED(source->QueryInterface(IID_IKSServer8, reinterpret_cast<void**>(&server)))) return E_NOINTERFACE;
  ComPtr<IUnknown> object;
  HRESULT hr = server->CreateUserDatabaseObject(&object);
  if (FAILED(hr)) return hr;
  if (!object) return E_NOINTERFACE;
  return object.As(database);
}

// The user database itself, a server's, or a repository's server's.
HRESULT FindUserDatabase(IUnknown* source, IICUserDB** database) {
  if (!source) return E_NOINTERFACE;
  if (SUCCEEDED(source->QueryInterface(IID_IICUserDB, reinterpret_cast<void**>(database)))) return S_OK;
  ComPtr<IKSServer8> server;
  if (SUCCEEDED(source->QueryInterface(IID_IKSServer8, reinterpret_cast<void**>(&server))))
    return UserDatabaseOfServer(server.Get(), database);
  ComPtr<IKSDocumentRepository> repository;
  if (FAILED(source->QueryInterface(IID_IKSDocumentRepository, reinterpret_cast<void**>(&repository))))
    return E_NOINTERFACE;
  ComPtr<IDispatch> serverObject;
  const HRESULT hr = repository->get_KSServer(&serverObject);
  if (FAILED(hr)) return hr;
  return UserDatabaseOfServer(serverObject.Get(), database);
}

// The columns of the database's own table (its first dimension); 0 when it is no table.
LONG ColumnCount(const VARIANT& table) {
  if (!(V_VT(&table) & VT_ARRAY) || !V_ARRAY(&table) || SafeArrayGetDim(V_ARRAY(&table)) != 2) return 0;
  LONG upper = -1;
  if (FAILED(SafeArrayGetUBound(V_ARRAY(&table), 1, &upper))) return 0;
  return upper + 1;
}

bool IsEmptyText(const VARIANT& value) {
  return V_VT(&value) == VT_EMPTY || V_VT(&value) == VT_NULL ||
         (V_VT(&value) == VT_BSTR && SysStringLen(V_BSTR(&value)) == 0);
}

bool IsTrue(const VARIANT& value) { return V_VT(&value) == VT_BOOL && V_BOOL(&value) != VARIANT_FALSE; }

bool Wanted(int k, DWORD flags) {
  if (k <= 2) return true;
  if (flags & KS_USERS_SHORT) return false;
  if (k == 4) return flags & KS_USERS_COLUMN4;
  if (k == 5) return flags & KS_USERS_COLUMN5;
  return true;
}

// One row of the result from row r of the database's table (columns it does not have stay empty).
HRESULT FillUserRow(const CcVariant& source, LONG sourceColumns, LONG r, DWORD flags, CcVariant* result) {
  auto read = [&](int column, CcVariant* value) {
    value->Clear();
    return column >= 0 && column < sourceColumns && source.GetElement(r, column, value);
  };
  CcVariant value;
  for (int k = 0; k < KS_USER_COLUMNS; ++k) {
    if (k == 11 || !Wanted(k, flags)) continue;
    bool found = read(MapUserColumn(k), &value);
    // A user without a display name shows the account name.
    if (k == 2 && (!found || IsEmptyText(value))) found = read(1, &value);
    if (found && !result->PutElement(r, k, &value)) return E_OUTOFMEMORY;
  }
  LONG bits = 0;
  for (const auto& [k, bit] : kFlagSources)
    if (read(MapUserColumn(k), &value) && IsTrue(value)) bits |= bit;
  VARIANT flagSet;
  V_VT(&flagSet) = VT_I4;
  V_I4(&flagSet) = bits;
  return result->PutElement(r, 11, &flagSet) ? S_OK : E_OUTOFMEMORY;
}

HRESULT ReadUsers(IICUserDB* database, const OLECHAR* group, IICUsers** users) {
  if (!group || !*group) return database->get_Users(users);
  VARIANT key;
  V_VT(&key) = VT_BSTR;
  V_BSTR(&key) = SysAllocString(group);
  if (!V_BSTR(&key)) return E_OUTOFMEMORY;
  ComPtr<IICGroup> found;
  HRESULT hr = database->GetGroup(key, &found);
  VariantClear(&key);
  if (FAILED(hr)) return hr;
  if (!found) return E_POINTER;
  return found->get_Users(users);
}

// A group's text at one of its slots into the table.
template <class Getter>
HRESULT PutGroupText(IICGroup* group, Getter getter, LONG row, LONG column, CcVariant* table) {
  BSTR text = nullptr;
  const HRESULT hr = (group->*getter)(&text);
  if (FAILED(hr)) return hr;
  VARIANT value;
  V_VT(&value) = VT_BSTR;
  V_BSTR(&value) = text;
  const bool stored = table->PutElement(row, column, &value);
  SysFreeString(text);
  return stored ? S_OK : E_OUTOFMEMORY;
}

HRESULT FillGroupRow(IICGroup* group, LONG row, CcVariant* table) {
  VARIANT number;
  V_VT(&number) = VT_I4;
  HRESULT hr = group->get_Id(&V_I4(&number));
  if (FAILED(hr)) return hr;
  if (!table->PutElement(row, 0, &number)) return E_OUTOFMEMORY;
  if (FAILED(hr = PutGroupText(group, &IICGroup::get_Name, row, 1, table))) return hr;
  if (FAILED(hr = PutGroupText(group, &IICGroup::get_Sid, row, 2, table))) return hr;
  return PutGroupText(group, &IICGroup::get_Comment, row, 3, table);
}

}  // namespace

int MapUserColumn(int k) { return k >= 0 && k < static_cast<int>(kUserColumnMap.size()) ? kUserColumnMap[k] : -1; }

HRESULT GetUsers(IUnknown* source, const OLECHAR* group, VARIANT* users, DWORD flags) {
  if (!users) return Finish(E_POINTER, flags);
  auto* result = static_cast<CcVariant*>(users);
  VariantClear(users);
  ComPtr<IICUserDB> database;
  HRESULT hr = FindUserDatabase(source, &database);
  if (FAILED(hr)) return Finish(hr, flags);
  ComPtr<IICUsers> list;
  if (FAILED(hr = ReadUsers(database.Get(), group, &list))) return Finish(hr, flags);
  if (!list) return Finish(E_POINTER, flags);
  LONG count = 0;
  if (FAILED(hr = list->get_Count(&count))) return Finish(hr, flags);
  if (count <= 0) return S_FALSE;
  CcVariant table;
  if (FAILED(hr = list->get_Names(&table))) return Finish(hr, flags);
  if (FAILED(hr = result->Create2D(VT_VARIANT, static_cast<ULONG>(count), KS_USER_COLUMNS))) return Finish(hr, flags);
  const LONG columns = ColumnCount(table);
  for (LONG r = 0; r < count; ++r)
    if (FAILED(hr = FillUserRow(table, columns, r, flags, result))) return Finish(hr, flags);
  return S_OK;
}

HRESULT GetGroups(IUnknown* source, VARIANT* groups, DWORD flags) {
  if (!groups) return Finish(E_POINTER, flags);
  auto* result = static_cast<CcVariant*>(groups);
  VariantClear(groups);
  ComPtr<IICUserDB> database;
  HRESULT hr = FindUserDatabase(source, &database);
  if (FAILED(hr)) return Finish(hr, flags);
  ComPtr<IICGroups> list;
  if (FAILED(hr = database->get_Groups(&list))) return Finish(hr, flags);
  if (!list) return Finish(E_POINTER, flags);
  LONG count = 0;
  if (FAILED(hr = list->get_Count(&count))) return Finish(hr, flags);
  if (count <= 0) return S_FALSE;
  if (FAILED(hr = result->Create2D(VT_VARIANT, static_cast<ULONG>(count), KS_GROUP_COLUMNS))) return Finish(hr, flags);
  for (LONG i = 0; i < count; ++i) {
    VARIANT index;
    V_VT(&index) = VT_I4;
    V_I4(&index) = i;
    ComPtr<IICGroup> group;
    hr = list->get_Item(index, &group);
    if (SUCCEEDED(hr) && !group) hr = E_POINTER;
    if (SUCCEEDED(hr)) hr = FillGroupRow(group.Get(), i, result);
    if (FAILED(hr)) return Finish(hr, flags);
  }
  return S_OK;
}

}  // namespace KSL
