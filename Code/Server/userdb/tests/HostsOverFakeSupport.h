// The fixture of the hosts' tests over the fake provider: the fake answers the direct provider's class, the
// work-list name cache exists as after the set-up, and a fresh host wraps a fresh fake object.
#pragma once

#include "FakeUserDatabase.h"
#include "UserDbTestSupport.h"

#include "CICUserDBHost.h"

#include <userdb/UserDatabaseProvider.h>

#include <Com/VariantValue.h>

#include <string>
#include <vector>

// VT_ARRAY|VT_VARIANT of VT_BSTR names, one dimension from lower.
inline VariantValue NamesArray(const std::vector<std::u16string>& names, LONG lower = 0) {
  SAFEARRAYBOUND bound{static_cast<ULONG>(names.size()), lower};
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
  for (LONG i = 0; i < static_cast<LONG>(names.size()); ++i) {
    VariantValue name(names[i].c_str());
    LONG at = lower + i;
    SafeArrayPutElement(array, &at, name.Ptr());
  }
  VariantValue value;
  value.Ptr()->vt = VT_ARRAY | VT_VARIANT;
  value.Ptr()->parray = array;
  return value;
}

// The names of an expansion's result, in its order; {"<empty>"} for VT_EMPTY.
inline std::vector<std::u16string> ResultNames(const VariantValue& result) {
  if (result.Type() == VT_EMPTY) return {u"<empty>"};
  std::vector<std::u16string> names;
  if (result.Type() != (VT_ARRAY | VT_VARIANT)) return {u"<other type>"};
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(result.Get().parray, 1, &lower);
  SafeArrayGetUBound(result.Get().parray, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    VariantValue name;
    SafeArrayGetElement(result.Get().parray, &i, name.Ptr());
    names.push_back(name.Type() == VT_BSTR ? name.Get().bstrVal : u"<not a name>");
  }
  return names;
}

class HostsOverFake : public UserDbTest {
 protected:
  void SetUp() override {
    UserDbTest::SetUp();
    FakeUserModel::Current() = &model_;
    ASSERT_EQ(S_OK, CoRevokeClassObject(cookies_.front()));
    cookies_.erase(cookies_.begin());
    Register(CLSID_ICUserDBDirect, &FakeUserDatabase::Create);
    CWorkListNameCache::Create();
    model_.users[u"alice"] = {u"alice", false};
    model_.users[u"bob"] = {u"bob", false};
    ASSERT_EQ(S_OK, CICUserDBHost::Create(nullptr, IID_IICUserDB6, reinterpret_cast<void**>(&host_)));
  }
  void TearDown() override {
    host_ = nullptr;
    UserDbTest::TearDown();
    FakeUserModel::Current() = nullptr;
  }
  // Whether obj is one of the fake provider's own objects rather than a host of one.
  static bool IsProviderObject(IUnknown* obj) {
    ComPtr<IUnknown> marker;
    return obj && SUCCEEDED(obj->QueryInterface(IID_IFakeProviderObject, reinterpret_cast<void**>(&marker)));
  }

  FakeUserModel model_;
  ComPtr<IICUserDB6> host_;
};
