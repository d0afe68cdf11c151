// The repository's faces and the refusals of its state table before any vault is open: these need no server.
#include "repository/CKSDocumentRepository.h"
#include "edm/KsEdmCodes.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Apartments.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

class RepositoryStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(S_OK, CKSDocumentRepository::CreateInstance(nullptr, IID_IKSDocumentRepository31,
                                                          reinterpret_cast<void**>(&repository_)));
  }
  void TearDown() override {
    repository_.Reset();
    CoUninitialize();
  }
  ComPtr<IKSDocumentRepository31> repository_;
};

TEST_F(RepositoryStateTest, EveryIdOfTheChainAnswersTheSameFaceAndThePersistFaceIsNotAnswered) {
  const IID* chain[] = {&IID_IKSDocumentRepository, &IID_IKSDocumentRepository2, &IID_IKSDocumentRepository16,
                        &IID_IKSDocumentRepository30, &IID_IKSDocumentRepository31, &IID_IUnknown,
                        &IID_IDispatch};
  for (const IID* iid : chain) {
    ComPtr<IUnknown> face;
    ASSERT_EQ(S_OK, repository_->QueryInterface(*iid, reinterpret_cast<void**>(&face)));
    EXPECT_EQ(static_cast<IUnknown*>(repository_.Get()), face.Get());
  }
  ComPtr<IUnknown> persist;
  EXPECT_EQ(E_NOINTERFACE, repository_->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
  EXPECT_EQ(nullptr, persist.Get());
}

// What a new repository (never opened) answers; closed and disconnected repositories answer the same.
TEST_F(RepositoryStateTest, ANewRepositoryRefusesWhatNeedsAnOpenVault) {
  IKSDocumentRepository31* r = repository_.Get();
  BStr text;
  DATE date = 1;
  VARIANT_BOOL flag = VARIANT_TRUE;
  const struct Case {
    const char* name;
    std::function<HRESULT()> call;
    HRESULT expected;
  } cases[] = {
      {"CloseRepository", [&] { return r->CloseRepository(VARIANT_TRUE); }, KSEDM_E_NOREPOSITORYOPENED},
      {"ReOpen", [&] { return r->ReOpen(VARIANT_FALSE); }, KSEDM_E_CANNOT_REOPEN},
      {"Invalidate", [&] { return r->Invalidate(); }, KSEDM_E_NOREPOSITORYOPENED},
      {"get_Name", [&] { return r->get_Name(&text); }, KSEDM_E_NOREPOSITORYOPENED},
      {"get_User", [&] { return r->get_User(&text); }, KSEDM_E_NOREPOSITORYOPENED},
      {"get_MomentDate", [&] { return r->get_MomentDate(&date); }, KSEDM_E_NOREPOSITORYOPENED},
      {"get_IsRevoked", [&] { return r->get_IsRevoked(&flag); }, KSEDM_E_NOREPOSITORYOPENED},
      {"get_Name null", [&] { return r->get_Name(nullptr); }, E_INVALIDARG},
      {"get_User null", [&] { return r->get_User(nullptr); }, E_POINTER},
      {"CloseConnections", [&] { return r->CloseConnections(); }, S_OK},
      {"get_DAVServerVersion", [&] { return r->get_DAVServerVersion(&text); }, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, c.call());
  }
  EXPECT_EQ(E_INVALIDARG, r->get_Root(nullptr));  // a null out pointer is refused before the state is asked
  ASSERT_EQ(S_OK, r->get_IsOpen(&flag));
  EXPECT_EQ(VARIANT_FALSE, flag);
  EXPECT_EQ(E_INVALIDARG, r->get_IsOpen(nullptr));
}

// The forms OpenRepositoryEx takes a moment and a work package in, refused before anything is opened.
TEST_F(RepositoryStateTest, OpenRepositoryExRefusesFormsItDoesNotTake) {
  const auto text = [](const char16_t* value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(value);
    return v;
  };
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 7;
  VARIANT nullObject;
  VariantInit(&nullObject);
  nullObject.vt = VT_DISPATCH;
  nullObject.pdispVal = nullptr;
  VARIANT none;
  VariantInit(&none);
  VARIANT empty = text(u"");
  // An object that is no baseline, as moment: the repository itself.
  VARIANT notBaseline;
  VariantInit(&notBaseline);
  notBaseline.vt = VT_DISPATCH;
  notBaseline.pdispVal = repository_.Get();
  const struct Case {
    const char* name;
    VARIANT* moment;
    VARIANT* workPackage;
    HRESULT expected;
  } cases[] = {
      {"a number as moment", &number, &none, E_INVALIDARG},
      {"a null baseline object", &nullObject, &none, E_INVALIDARG},
      {"an object that is no baseline", &notBaseline, &none, E_NOINTERFACE},
      {"a number as work package", &none, &number, E_INVALIDARG},
      {"a null work package object", &none, &nullObject, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, repository_->OpenRepositoryEx(BStr(u"Main").Get(), nullptr, c.moment, c.workPackage,
                                                        VARIANT_FALSE, nullptr, 2, nullptr));
  }
  VariantClear(&empty);
  VARIANT_BOOL open = VARIANT_TRUE;
  ASSERT_EQ(S_OK, repository_->get_IsOpen(&open));
  EXPECT_EQ(VARIANT_FALSE, open);
}

}  // namespace
