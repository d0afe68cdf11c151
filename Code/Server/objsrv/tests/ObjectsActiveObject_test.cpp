// The active object: extensions told at its end, failures sent to the section's asynchronous error sink, and
// the target told that its active object goes away.
#include "CKSActiveObject.h"
#include "CKSCollection.h"
#include "ObjectsFakes.h"
#include "ObjsrvTestSupport.h"

#include <Com/ComPtr.h>
#include <Com/TypeInfo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A logic extension that records its Terminate in a shared log and answers a configured result.
class FakeExtension final : public IKSLogicExtension {
 public:
  FakeExtension(std::vector<std::string>* log, std::string name, HRESULT result)
      : log_(log), name_(std::move(name)), result_(result) {}
  LONG refs = 1;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IKSLogicExtension) return E_NOINTERFACE;
    *out = static_cast<IKSLogicExtension*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT Initialize(IDispatch*, IDispatch*) override { return S_OK; }
  HRESULT Terminate() override {
    log_->push_back(name_);
    if (name_ == "throws") throw std::runtime_error("extension failed");
    return result_;
  }

 private:
  std::vector<std::string>* log_;
  std::string name_;
  HRESULT result_;
};

class ActiveObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    target_ = new FakeObject(FakeId(9));
    target_->section = static_cast<IKSInternalSection*>(&section_);
  }
  void TearDown() override { target_->Release(); }
  IUnknown* Target() { return static_cast<IInternalKSObject2*>(target_); }

  CvTempStateRoot root_;
  FakeSection section_;
  FakeObject* target_ = nullptr;
};

TEST_F(ActiveObjectTest, ExtensionsToldAtTheEnd) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, HRESULT>> extensions;
    std::vector<std::string> told;
    std::vector<HRESULT> reported;
  } cases[] = {
      {"all succeed", {{"a", S_OK}, {"b", S_OK}}, {"a", "b"}, {}},
      {"a failure stops the later ones", {{"a", S_OK}, {"b", E_ACCESSDENIED}, {"c", S_OK}}, {"a", "b"},
       {E_ACCESSDENIED}},
      {"an exception counts as E_FAIL", {{"throws", S_OK}, {"c", S_OK}}, {"throws"}, {E_FAIL}},
      {"no extensions", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    section_.asyncErrors.clear();
    target_->releasedCompanions.clear();
    std::vector<std::string> log;
    std::vector<FakeExtension*> extensions;
    auto* active = new CKSActiveObject(nullptr, Target());
    ASSERT_NE(active->Extensions(), nullptr);
    for (const auto& [name, result] : c.extensions) {
      extensions.push_back(new FakeExtension(&log, name, result));
      BSTR key = SysAllocString(std::u16string(name.begin(), name.end()).c_str());
      ASSERT_EQ(active->Extensions()->Add(key, extensions.back()), S_OK);
      SysFreeString(key);
    }
    EXPECT_EQ(target_->refs, 2);
    active->Release();
    EXPECT_EQ(log, c.told);
    EXPECT_EQ(section_.asyncErrors, c.reported);
    ASSERT_EQ(target_->releasedCompanions.size(), 1u);
    EXPECT_EQ(target_->releasedCompanions[0], IID_DKSActiveObject);
    EXPECT_EQ(target_->refs, 1);
    for (FakeExtension* extension : extensions) {
      EXPECT_EQ(extension->refs, 1);  // the collection let go
      delete extension;
    }
  }
}

TEST_F(ActiveObjectTest, WithoutCollectionOrTarget) {
  auto* noCollection = new CKSActiveObject(nullptr, Target());
  IUnknown* enumerator = nullptr;
  EXPECT_EQ(noCollection->get_NewEnum(&enumerator), E_FAIL);
  noCollection->Release();
  EXPECT_EQ(target_->releasedCompanions.size(), 1u);

  std::vector<std::string> log;
  FakeExtension extension(&log, "a", S_OK);
  auto* noTarget = new CKSActiveObject(nullptr, nullptr);
  BSTR key = SysAllocString(u"a");
  ASSERT_EQ(noTarget->Extensions()->Add(key, &extension), S_OK);
  SysFreeString(key);
  ASSERT_EQ(noTarget->get_NewEnum(&enumerator), S_OK);
  enumerator->Release();
  noTarget->Release();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(extension.refs, 1);
}

TEST_F(ActiveObjectTest, FailedCreationReleasesTheNewObject) {
  // A type library that does not know DKSActiveObject: the installation fails.
  static const CvTypeLibTable kEmptyLibrary = {
      u"EmptyLib", nullptr, {0x6E3A1C10, 0x7D2B, 0x4E55, {0x9A, 0x10, 0x3C, 0x44, 0x21, 0x0B, 0x5E, 0x01}},
      1, 0, 0, nullptr, 0};
  ComPtr<ITypeLib> empty;
  ASSERT_EQ(S_OK, CvCreateTypeLibFromTable(&kEmptyLibrary, &empty));
  CKSActiveObject* active = reinterpret_cast<CKSActiveObject*>(0x1);
  EXPECT_TRUE(FAILED(CKSActiveObject::CreateInstance(nullptr, Target(), &active, empty.Get())));
  EXPECT_EQ(active, nullptr);
  EXPECT_EQ(target_->refs, 1);
  EXPECT_EQ(target_->releasedCompanions.size(), 1u);
}

}  // namespace
