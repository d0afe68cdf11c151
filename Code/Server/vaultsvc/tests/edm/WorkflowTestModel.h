// The fixture of the workflow configuration tests: a real section (EdmModelTest) whose meta store holds what the
// vault's schema registration installs for the workflow classes the tests use (class, property set and the
// properties the classes write), a property set of definitions of every type to assign and test, and helpers
// that make workflow objects below owners as the owners' lists do.
#pragma once

#include "EdmModelTest.h"
#include "EdmTestClassObjects.h"
#include "KsVaultTest.h"

#include <Com/BStr.h>
#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomSchema.h>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A class factory's creation function that hands out a new, unbound Wrapper (asked for iid), as the vault's own
// class objects do for the model's wrappers.
template <class Wrapper, class Face>
HRESULT CreateWrapper(IUnknown* outer, REFIID iid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<Face> made;
  HRESULT hr = Wrapper::CreateInstanceDirect(nullptr, &made);
  return FAILED(hr) ? hr : made->QueryInterface(iid, ppv);
}

class WorkflowModelTest : public EdmModelTest {
 protected:
  // Property type codes of the object layer.
  static constexpr LONG kText = 1, kByte = 2, kShort = 3, kLong = 4, kSingle = 5, kDouble = 6, kBool = 7,
                        kDate = 8, kCurrency = 9, kObjectLink = 10, kLongText = 11, kBytes = 12;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmModelTest::SetUp());
    // Live collections call their sinks late-bound, through the object layer's type library.
    ASSERT_EQ(S_OK, KsTestRegisterTypeLibrary());
    // A set of definitions of every type the tests assign or test ("Plans.<name>").
    ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"Plans"), &plans_)) << Text();
    for (auto [name, type] : std::initializer_list<std::pair<const char16_t*, LONG>>{
             {u"Title", kText}, {u"Grade", kByte}, {u"Rank", kShort}, {u"Count", kLong}, {u"Ratio", kSingle},
             {u"Weight", kDouble}, {u"Done", kBool}, {u"Due", kDate}, {u"Cost", kCurrency}, {u"Notes", kLongText},
             {u"Blob", kBytes}, {u"Linked", kObjectLink}}) {
      ASSERT_NO_FATAL_FAILURE(defs_[name] = Define(plans_.Get(), name, type));
    }
  }
  void TearDown() override {
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    cookies_.clear();
    defs_.clear();
    plans_.Reset();
    classes_.clear();
    EdmModelTest::TearDown();
  }

  // A definition of set.
  ComPtr<DKSPropertyDef2> Define(IKSPropertySet* set, const char16_t* name, LONG type) {
    ComPtr<IKSPropertySet2> typed = As<IKSPropertySet2>(set, IID_IKSPropertySet2);
    ComPtr<DKSPropertyDef2> def;
    EXPECT_EQ(S_OK, typed->CreatePropertyDefOfType(BStr(name), 2, type, &def)) << Text();
    return def;
  }
  // The class named className (made on first use, with its property set and the given properties, as the schema
  // registration installs them).
  IKSClass* WorkflowClass(const char16_t* className, const char16_t* setName,
                          std::initializer_list<std::pair<const char16_t*, LONG>> properties) {
    auto found = classes_.find(className);
    if (found != classes_.end()) return found->second.Get();
    ComPtr<IKSClass> cls;
    EXPECT_EQ(S_OK, metaStore_->AddClass(BStr(className), &cls)) << Text();
    if (setName) {
      ComPtr<IKSPropertySet> set;
      EXPECT_EQ(S_OK, metaStore_->AddPropertySet(BStr(setName), &set)) << Text();
      for (auto [name, type] : properties) Define(set.Get(), name, type);
    }
    return (classes_[className] = cls).Get();
  }
  // An object of the property assignment's class.
  ComPtr<IKSObject> NewAssignmentObject() {
    return NewObject(WorkflowClass(u"ICPropertyAssignment", u"ICPropertyAssignmentPropertySet", {{u"_VALUE", kText}}),
                     nullptr);
  }
  // An object of the property filter's class.
  ComPtr<IKSObject> NewFilterObject() {
    return NewObject(WorkflowClass(u"KSPropertyFilter", u"KSPropertyFilterPropertySet",
                                   {{u"_OPERATOR", kLong}, {u"_VALUE", kText}}),
                     nullptr);
  }
  // An object of the workflow condition's class.
  ComPtr<IKSObject> NewConditionObject() {
    return NewObject(WorkflowClass(u"KSWorkflowCondition", u"KSWorkflowConditionPropertySet",
                                   {{u"_OPERATOR", kLong},
                                    {u"_VALUE", kText},
                                    {u"_SCOPE", kLong},
                                    {u"_CANBEOVERRIDDEN", kBool},
                                    {u"_EXPLANATION", kText}}),
                     nullptr);
  }
  // An object of the project interlock's class, which has its own property set and the interlock part's.
  ComPtr<IKSObject> NewProjectInterlockObject() {
    if (!classes_.count(u"KSProjectWorkflowInterlock")) {
      ComPtr<IKSPropertySet> part;
      EXPECT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"KSWorkflowInterlockPropertySet"), &part)) << Text();
      for (auto [name, type] : std::initializer_list<std::pair<const char16_t*, LONG>>{
               {u"_DESCRIPTION", kText}, {u"_ISPROJECTINTERLOCK", kBool}, {u"_SOURCEOBJECTS", kLong},
               {u"_LOGICALSCOPE", kLong}}) {
        Define(part.Get(), name, type);
      }
    }
    return NewObject(WorkflowClass(u"KSProjectWorkflowInterlock", u"KSProjectWorkflowInterlockPropertySet",
                                   {{u"_LOGICALOR", kBool}}),
                     nullptr);
  }
  // Objects of className are handed out as the model's wrapper that create makes (the class's ProgID names
  // clsid, as the vault's class registration does); revoked at the end of the test.
  void RegisterWrapper(const char16_t* className, REFCLSID clsid, CvCreateFunction create) {
    OLECHAR text[40];
    ASSERT_NE(0, StringFromGUID2(clsid, text, 40));
    ASSERT_EQ(S_OK, classes_.at(className)->put_ProgID(BStr(text))) << Text();
    ASSERT_NO_FATAL_FAILURE(EdmTestServeClass(create, clsid, cookies_));
  }
  // An object standing for a state or transition that owns workflow parts.
  ComPtr<IKSObject> NewOwner(const char16_t* name) {
    return NewObject(WorkflowClass(u"KSWorkflowState", nullptr, {}), name);
  }
  DKSPropertyDef2* Def(const char16_t* name) { return defs_.at(name).Get(); }

  ComPtr<IKSPropertySet> plans_;
  std::map<std::u16string, ComPtr<DKSPropertyDef2>> defs_;
  std::map<std::u16string, ComPtr<IKSClass>> classes_;
  std::vector<DWORD> cookies_;
};
