// Synthesised type information: the elements of a keyed collection as extra VAR_DISPATCH members of one dispatch
// interface, resolved, described and read through the standard dispatch.
#include "AutomationTestObjects.h"

#include "CKSCollection.h"
#include "CKSTypeInfo.h"
#include "CKSTypeLib.h"

#include <Com/TypeInfo.h>

namespace {

// A library of two dual interfaces without declared members: the extended one and another.
constexpr GUID kExtendedIid = {0x6E3A1C01, 0x7D2B, 0x4E55, {0x9A, 0x10, 0x3C, 0x44, 0x21, 0x0B, 0x5E, 0x01}};
constexpr GUID kOtherIid = {0x6E3A1C02, 0x7D2B, 0x4E55, {0x9A, 0x10, 0x3C, 0x44, 0x21, 0x0B, 0x5E, 0x01}};
const CvImplTypeDesc kDispatchBase[] = {{-1, &IID_IDispatch, 0}};
constexpr WORD kDualFlags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
const CvTypeInfoTable kTypes[] = {
    {u"IExtended", nullptr, kExtendedIid, TKIND_INTERFACE, kDualFlags, 0, 0, nullptr, 0, nullptr, 0, kDispatchBase,
     1, 56, sizeof(void*), alignof(void*)},
    {u"IOther", nullptr, kOtherIid, TKIND_INTERFACE, kDualFlags, 0, 0, nullptr, 0, nullptr, 0, kDispatchBase, 1, 56,
     sizeof(void*), alignof(void*)},
};
const CvTypeLibTable kLibrary = {u"ExtendedLib", nullptr, {0x6E3A1C00, 0x7D2B, 0x4E55, {0x9A, 0x10, 0x3C, 0x44, 0x21, 0x0B, 0x5E, 0x01}},
                                 1, 0, 0, kTypes, 2};

class TypeInfoTest : public KsAutomationTest {
 protected:
  TypeInfoTest() {
    EXPECT_EQ(S_OK, KsCreateCollection(error_, nullptr, &collection_));
    Add(u"Alpha", alpha_.Get());
    Add(u"Beta", beta_.Get());
    EXPECT_EQ(S_OK, CvCreateTypeLibFromTable(&kLibrary, &registered_));
    EXPECT_EQ(S_OK, CKSTypeLib::CreateInstanceOver(error_, nullptr, kExtendedIid, collection_.Get(),
                                                   registered_.Get(), &library_));
    EXPECT_EQ(S_OK, library_->GetTypeInfoOfGuid(kExtendedIid, &info_));
  }
  void Add(const char16_t* key, IDispatch* object) {
    BSTR text = SysAllocString(key);
    EXPECT_EQ(S_OK, collection_->Add(text, object));
    SysFreeString(text);
  }
  HRESULT IdOf(std::vector<const char16_t*> names, DISPID* ids) {
    std::vector<LPOLESTR> list;
    for (const char16_t* name : names) list.push_back(const_cast<LPOLESTR>(name));
    return info_->GetIDsOfNames(list.data(), static_cast<UINT>(list.size()), ids);
  }

  ComPtr<IDispatch> alpha_ = NewObject();
  ComPtr<IDispatch> beta_ = NewObject();
  ComPtr<IKSCollection> collection_;
  ComPtr<ITypeLib> registered_;
  ComPtr<ITypeLib> library_;
  ComPtr<ITypeInfo> info_;
};

TEST_F(TypeInfoTest, ElementsAreDispatchPropertiesFromTheFirstNumber) {
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(S_OK, info_->GetTypeAttr(&attr));
  EXPECT_EQ(2, attr->cVars);
  info_->ReleaseTypeAttr(attr);
  for (UINT index : {0u, 1u}) {
    SCOPED_TRACE(index);
    VARDESC* desc = nullptr;
    ASSERT_EQ(S_OK, info_->GetVarDesc(index, &desc));
    EXPECT_EQ(kKsFirstElementNumber + static_cast<LONG>(index), desc->memid);
    EXPECT_EQ(VAR_DISPATCH, desc->varkind);
    EXPECT_EQ(VT_DISPATCH, desc->elemdescVar.tdesc.vt);
    info_->ReleaseVarDesc(desc);
  }
  EXPECT_NE(S_OK, info_->GetVarDesc(2, nullptr));

  // Elements added later are members at once.
  Add(u"Gamma", nullptr);
  ASSERT_EQ(S_OK, info_->GetTypeAttr(&attr));
  EXPECT_EQ(3, attr->cVars);
  info_->ReleaseTypeAttr(attr);

  BSTR name = nullptr, doc = nullptr;
  ASSERT_EQ(S_OK, info_->GetDocumentation(kKsFirstElementNumber + 1, &name, &doc, nullptr, nullptr));
  EXPECT_EQ(u"Beta", std::u16string(name));
  EXPECT_EQ(u"An Object in an KSCollection class", std::u16string(doc));
  SysFreeString(name);
  SysFreeString(doc);
  UINT count = 0;
  ASSERT_EQ(S_OK, info_->GetNames(kKsFirstElementNumber, &name, 1, &count));
  EXPECT_EQ(1u, count);
  EXPECT_EQ(u"Alpha", std::u16string(name));
  SysFreeString(name);
}

TEST_F(TypeInfoTest, NamesResolveWithoutRegardToCaseOneAtATime) {
  DISPID ids[2] = {0, 0};
  EXPECT_EQ(S_OK, IdOf({u"bETA"}, ids));
  EXPECT_EQ(kKsFirstElementNumber + 1, ids[0]);
  // Two names, or an unknown one, are the base's to answer.
  EXPECT_EQ(DISP_E_UNKNOWNNAME, IdOf({u"Alpha", u"Beta"}, ids));
  EXPECT_EQ(DISP_E_UNKNOWNNAME, IdOf({u"Delta"}, ids));
}

TEST_F(TypeInfoTest, StandardDispatchReadsElementsWithoutArguments) {
  ComPtr<IUnknown> made;
  ASSERT_EQ(S_OK, CreateStdDispatch(nullptr, alpha_.Get(), info_.Get(), &made));
  ComPtr<IDispatch> dispatch = made.As<IDispatch>();
  LPOLESTR name = const_cast<LPOLESTR>(u"alpha");
  DISPID id = 0;
  ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id));

  VARIANT argument;
  argument.vt = VT_I4;
  argument.lVal = 1;
  struct Case {
    const char* name;
    DISPPARAMS params;
    bool withResult;
    HRESULT expected;
  } cases[] = {{"no arguments", {nullptr, nullptr, 0, 0}, true, S_OK},
               {"one argument", {&argument, nullptr, 1, 0}, true, DISP_E_UNKNOWNNAME},
               {"no result", {nullptr, nullptr, 0, 0}, false, DISP_E_UNKNOWNNAME}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(c.expected, dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &c.params,
                                           c.withResult ? &result : nullptr, nullptr, nullptr));
    if (c.expected == S_OK) {
      EXPECT_EQ(VT_DISPATCH, result.vt);
      EXPECT_EQ(alpha_.Get(), result.pdispVal);
    }
    VariantClear(&result);
  }
}

TEST_F(TypeInfoTest, OnlyTheExtendedInterfaceIsWrapped) {
  ComPtr<ITypeInfo> other;
  ASSERT_EQ(S_OK, library_->GetTypeInfoOfGuid(kOtherIid, &other));
  EXPECT_EQ(nullptr, dynamic_cast<CKSTypeInfo*>(other.Get()));
  EXPECT_NE(nullptr, dynamic_cast<CKSTypeInfo*>(info_.Get()));

  // A description from the base goes back to the base.
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(S_OK, other->GetTypeAttr(&attr));
  EXPECT_EQ(0, attr->cVars);
  other->ReleaseTypeAttr(attr);

  // A library without a collection hands out the registered information unchanged.
  ComPtr<ITypeLib> bare;
  ASSERT_EQ(S_OK, CKSTypeLib::CreateInstanceOver(error_, nullptr, kExtendedIid, nullptr, registered_.Get(), &bare));
  ComPtr<ITypeInfo> unchanged;
  ASSERT_EQ(S_OK, bare->GetTypeInfoOfGuid(kExtendedIid, &unchanged));
  EXPECT_EQ(nullptr, dynamic_cast<CKSTypeInfo*>(unchanged.Get()));
}

}  // namespace
