#include "edm/KsUserDatabaseUsers.h"

#include "CKSError.h"
#include "KsProductRoot.h"
#include "edm/KsUserDisplayName.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <Registry/Registry.h>
#include <objsrv/KsomSection.h>
#include <userdb/UserDatabaseProvider.h>
#include <vaultsvc/KsedmRepository.h>

#include <string>
#include <vector>

namespace edm {

namespace {

constexpr LONG kEveryAnswerRow = 0x01;  // option bit: report every account of the answer
constexpr LONG kRowColumns = 4;         // account, full name, extra value 1, extra value 2

// "UserNameFormat" of the server's user-database key; 0 when missing, of another type or out of range.
DWORD UserNameFormat() {
  const std::u16string path = std::u16string(KsGetProductRoot()) + u"\\Server\\UserDatabase";
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD value = 0, type = 0, size = sizeof value;
  const LONG status = RegQueryValueExW(key, u"UserNameFormat", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_DWORD && value <= 3 ? value : 0;
}

bool NoList(const VARIANT& list) {
  return list.vt == VT_EMPTY || (list.vt == VT_ERROR && list.scode == DISP_E_PARAMNOTFOUND);
}

struct UserRow {
  std::u16string account, fullName, extra1, extra2;
};

std::u16string Cell(SAFEARRAY* rows, LONG column, LONG row) {
  LONG index[2] = {column, row};
  BSTR text = nullptr;
  if (FAILED(SafeArrayGetElement(rows, index, &text))) return {};
  std::u16string value(text ? text : u"", SysStringLen(text));
  SysFreeString(text);
  return value;
}

// The strings of a list of accounts: an array of VARIANTs holding BSTRs (others are left out) or of BSTRs.
std::vector<std::u16string> ListedAccounts(const VARIANT& list) {
  std::vector<std::u16string> accounts;
  const VARIANT* given = list.vt == (VT_VARIANT | VT_BYREF) && list.pvarVal ? list.pvarVal : &list;
  if (!(given->vt & VT_ARRAY) || !given->parray || SafeArrayGetDim(given->parray) != 1) return accounts;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(given->parray, 1, &lower);
  SafeArrayGetUBound(given->parray, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    if (given->vt == (VT_ARRAY | VT_BSTR)) {
      BSTR text = nullptr;
      if (SUCCEEDED(SafeArrayGetElement(given->parray, &i, &text)) && text) accounts.emplace_back(text);
      SysFreeString(text);
    } else if (given->vt == (VT_ARRAY | VT_VARIANT)) {
      VariantValue item;
      if (SUCCEEDED(SafeArrayGetElement(given->parray, &i, item.Ptr())) && item.Type() == VT_BSTR &&
          item.Get().bstrVal) {
        accounts.emplace_back(item.Get().bstrVal);
      }
    }
  }
  return accounts;
}

}  // namespace

HRESULT KsListUserDatabaseUsers(CKSError& error, IKSDocumentRepository31* namer, const VARIANT& list, LONG options,
                                VARIANT* users) {
  if (!users) return error.Raise(E_POINTER);
  VariantInit(users);
  ComPtr<IICUserDB2> database;
  HRESULT hr = CoCreateInstance(CLSID_ICUserDB, nullptr, CLSCTX_INPROC_SERVER, IID_IICUserDB2,
                                reinterpret_cast<void**>(&database));
  if (FAILED(hr)) return error.Raise(hr);
  VariantValue selector;
  if (!NoList(list)) selector = VariantValue(list);
  VariantValue answer;
  if (FAILED(hr = database->GetAccountList(selector.Get(), options, answer.Ptr()))) {
    return error.TakeOver(hr, database.Get());
  }
  if (answer.Type() != (VT_ARRAY | VT_BSTR)) {
    if (answer.Type() == VT_EMPTY && (options & kEveryAnswerRow)) return S_OK;
    return error.Raise(E_UNEXPECTED);
  }
  SAFEARRAY* rows = answer.Get().parray;
  LONG columns = -1, last = -1;
  if (!rows || SafeArrayGetDim(rows) != 2 || FAILED(SafeArrayGetUBound(rows, 1, &columns)) ||
      columns + 1 != kRowColumns || FAILED(SafeArrayGetUBound(rows, 2, &last))) {
    return error.Raise(E_UNEXPECTED);
  }
  std::vector<UserRow> known;
  for (LONG row = 0; row <= last; ++row) {
    known.push_back({Cell(rows, 0, row), Cell(rows, 1, row), Cell(rows, 2, row), Cell(rows, 3, row)});
  }
  std::vector<std::u16string> accounts;
  if (NoList(list) || (options & kEveryAnswerRow)) {
    for (const UserRow& row : known) accounts.push_back(row.account);
  } else {
    accounts = ListedAccounts(list);
  }
  if (accounts.empty() || known.empty()) return error.Raise(E_INVALIDARG);
  const DWORD format = UserNameFormat();
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {static_cast<ULONG>(accounts.size()), 0}};
  SAFEARRAY* result = SafeArrayCreate(VT_VARIANT, 2, bounds);
  if (!result) return error.Raise(E_OUTOFMEMORY);
  for (LONG i = 0; i < static_cast<LONG>(accounts.size()); ++i) {
    const std::u16string& account = accounts[i];
    std::u16string shown;
    bool found = false;
    for (const UserRow& row : known) {
      if (!CvIEquals(row.account, account)) continue;
      shown = KsUserDisplayName(format, account, row.fullName, row.extra1, row.extra2);
      found = true;
      break;
    }
    // An account the user database did not answer for is shown as the lookup of one name shows it.
    if (!found) {
      BStr name;
      if (FAILED(hr = namer->GetFullUserName(BStr(account.c_str()).Get(), VARIANT_TRUE, &name))) {
        SafeArrayDestroy(result);
        return error.TakeOver(hr, namer);
      }
      shown = name.View();
    }
    VariantValue accountValue(account.c_str()), shownValue(shown.c_str());
    LONG at[2] = {0, i};
    hr = SafeArrayPutElement(result, at, accountValue.Ptr());
    at[0] = 1;
    if (SUCCEEDED(hr)) hr = SafeArrayPutElement(result, at, shownValue.Ptr());
    if (FAILED(hr)) {
      SafeArrayDestroy(result);
      return error.Raise(hr);
    }
  }
  users->vt = VT_ARRAY | VT_VARIANT;
  users->parray = result;
  return S_OK;
}

}  // namespace edm
