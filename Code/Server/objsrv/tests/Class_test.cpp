// Classes of the schema: the rights role-based security checks (privilege names as attributes), the enclosure and
// additional-security switches as normalised truth values, names, icons, ProgID and inheritance style, the rights
// word, and the lookup of attached property sets.
#include "CKSClass.h"
#include "CKSPropertyDef.h"
#include "CKSPropertySet.h"
#include "KsModelIds.h"
#include "SchemaTestSupport.h"

#include <functional>

namespace {

using Put = HRESULT (IKSRoleBasedSecuredClass::*)(IDispatch*);
using Get = HRESULT (IKSRoleBasedSecuredClass::*)(IDispatch**);
using GetName = HRESULT (IKSExtendedRoleBasedSecuredClass::*)(BSTR*);

struct RightCase {
  const char16_t* attribute;
  Put put;
  Get get;
  GetName name;
};

const RightCase kRightCases[] = {
    {u"_CAN_CREATE", &IKSRoleBasedSecuredClass::put_CanCreate, &IKSRoleBasedSecuredClass::get_CanCreate,
     &IKSExtendedRoleBasedSecuredClass::get_CanCreatePrivilegeName},
    {u"_CAN_DELETE", &IKSRoleBasedSecuredClass::put_CanDelete, &IKSRoleBasedSecuredClass::get_CanDelete,
     &IKSExtendedRoleBasedSecuredClass::get_CanDeletePrivilegeName},
    {u"_CAN_CREATEWC", &IKSRoleBasedSecuredClass::put_CanCreateWC, &IKSRoleBasedSecuredClass::get_CanCreateWC,
     &IKSExtendedRoleBasedSecuredClass::get_CanCreateWCPrivilegeName},
    {u"_CAN_SUBMITWC", &IKSRoleBasedSecuredClass::put_CanSubmitWC, &IKSRoleBasedSecuredClass::get_CanSubmitWC,
     &IKSExtendedRoleBasedSecuredClass::get_CanSubmitWCPrivilegeName},
    {u"_CAN_REVOKEWC", &IKSRoleBasedSecuredClass::put_CanRevokeWC, &IKSRoleBasedSecuredClass::get_CanRevokeWC,
     &IKSExtendedRoleBasedSecuredClass::get_CanRevokeWCPrivilegeName},
    {u"_CAN_ASSIGNWA", &IKSRoleBasedSecuredClass::put_CanAssignWA, &IKSRoleBasedSecuredClass::get_CanAssignWA,
     &IKSExtendedRoleBasedSecuredClass::get_CanAssignWAPrivilegeName},
    {u"_CAN_RELEASEWA", &IKSRoleBasedSecuredClass::put_CanReleaseWA, &IKSRoleBasedSecuredClass::get_CanReleaseWA,
     &IKSExtendedRoleBasedSecuredClass::get_CanReleaseWAPrivilegeName},
    {u"_CAN_REVOKEWA", &IKSRoleBasedSecuredClass::put_CanRevokeWA, &IKSRoleBasedSecuredClass::get_CanRevokeWA,
     &IKSExtendedRoleBasedSecuredClass::get_CanRevokeWAPrivilegeName},
    {u"_CAN_CREATEOTHERWC", &IKSRoleBasedSecuredClass::put_CanCreateOtherWC,
     &IKSRoleBasedSecuredClass::get_CanCreateOtherWC, &IKSExtendedRoleBasedSecuredClass::get_CanCreateOtherWCPrivilegeName},
    {u"_CAN_SUBMITOTHERWC", &IKSRoleBasedSecuredClass::put_CanSubmitOtherWC,
     &IKSRoleBasedSecuredClass::get_CanSubmitOtherWC, &IKSExtendedRoleBasedSecuredClass::get_CanSubmitOtherWCPrivilegeName},
    {u"_CAN_REVOKEOTHERWC", &IKSRoleBasedSecuredClass::put_CanRevokeOtherWC,
     &IKSRoleBasedSecuredClass::get_CanRevokeOtherWC, &IKSExtendedRoleBasedSecuredClass::get_CanRevokeOtherWCPrivilegeName},
    {u"_CAN_VIEW", &IKSRoleBasedSecuredClass::put_CanView, &IKSRoleBasedSecuredClass::get_CanView,
     &IKSExtendedRoleBasedSecuredClass::get_CanViewPrivilegeName},
    {u"_CAN_EDIT", &IKSRoleBasedSecuredClass::put_CanEdit, &IKSRoleBasedSecuredClass::get_CanEdit,
     &IKSExtendedRoleBasedSecuredClass::get_CanEditPrivilegeName},
    {u"_CAN_LISTCONTENT", &IKSRoleBasedSecuredClass::put_CanListContent,
     &IKSRoleBasedSecuredClass::get_CanListContent, &IKSExtendedRoleBasedSecuredClass::get_CanListContentPrivilegeName},
};

class Class : public ::testing::Test {
 protected:
  void SetUp() override {
    classObject_ = store_.NewObject(u"Drawing");
    ComPtr<IKSClass> made;
    ASSERT_EQ(S_OK, CKSClass::CreateInstance(error_, engine_.Library(), store_.AsSection(),
                                             classObject_->AsObject(), &made));
    cls_ = made;
    ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSExtendedRoleBasedSecuredClass2, reinterpret_cast<void**>(&rights_)));
  }
  // A schema wrapper whose object's internal name is text: the privilege a right names by that name.
  ComPtr<IDispatch> Privilege(const char16_t* text) {
    SchemaObject* object = store_.NewObject(text);
    ComPtr<IDispatch> wrapper;
    EXPECT_EQ(S_OK, CKSPropertySet::CreateDispatch(error_, engine_.Library(), store_.AsSection(),
                                                   object->AsObject(), &wrapper));
    return wrapper;
  }

  SchemaEngine engine_;
  SchemaStore store_{engine_.Items()};
  SchemaObject* classObject_ = nullptr;
  CKSError error_;
  ComPtr<IKSClass> cls_;
  ComPtr<IKSExtendedRoleBasedSecuredClass2> rights_;
};

TEST_F(Class, EveryRightIsNullUntilAssignedAndStoresThePrivilegesName) {
  ComPtr<IDispatch> privilege = Privilege(u"MayDoIt");
  for (const RightCase& c : kRightCases) {
    SCOPED_TRACE(WideToUtf8(c.attribute));
    IKSRoleBasedSecuredClass* face = rights_.Get();
    IKSExtendedRoleBasedSecuredClass* named = rights_.Get();
    ComPtr<IDispatch> read;
    EXPECT_EQ(S_OK, (face->*c.get)(&read));
    EXPECT_FALSE(read);
    BStr name;
    EXPECT_EQ(KSOM_E_PRIVILEGENOTFOUND, (named->*c.name)(&name));
    // Assigned: the attribute holds the privilege's internal name.
    ASSERT_EQ(S_OK, (face->*c.put)(privilege.Get())) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(VT_BSTR, classObject_->TypeOf(c.attribute));
    EXPECT_EQ(S_OK, (named->*c.name)(&name));
    EXPECT_EQ(u"MayDoIt", name.View());
    // Taken away: VT_NULL, a null privilege again.
    ASSERT_EQ(S_OK, (face->*c.put)(nullptr));
    EXPECT_EQ(VT_NULL, classObject_->TypeOf(c.attribute));
    EXPECT_EQ(S_OK, (face->*c.get)(&read));
    EXPECT_FALSE(read);
    EXPECT_EQ(KSOM_E_PRIVILEGENOTFOUND, (named->*c.name)(&name));
  }
}

TEST_F(Class, TheChangeRightOfADefinitionIsNamedBySetAndProperty) {
  SchemaObject* set = store_.NewObject(u"Part");
  SchemaObject* definition = store_.NewObject(u"Weight");
  set->AddRelation(nullptr, definition->AsObject(), kKsPropertySetDefinitionLink, 0);
  ComPtr<DKSPropertyDef2> def;
  ASSERT_EQ(S_OK, CKSPropertyDef::CreateInstance(error_, engine_.Library(), store_.AsSection(),
                                                 definition->AsObject(), &def));
  ComPtr<IDispatch> privilege = Privilege(u"MayWeigh");
  ASSERT_EQ(S_OK, rights_->put_CanChangeProperty(def.Get(), privilege.Get()));
  EXPECT_EQ(VT_BSTR, classObject_->TypeOf(u"_CAN_CHANGE_Part.Weight"));
  BStr name;
  EXPECT_EQ(S_OK, rights_->GetCanChangePropertyPrivilegeName(BStr(u"Part.Weight"), &name));
  EXPECT_EQ(u"MayWeigh", name.View());
  EXPECT_EQ(E_INVALIDARG, rights_->put_CanChangeProperty(nullptr, privilege.Get()));
  EXPECT_EQ(E_INVALIDARG, rights_->GetCanChangePropertyPrivilegeName(nullptr, &name));
  // A name that would not fit a right's text is refused, never cut to another right's name.
  EXPECT_EQ(E_INVALIDARG, rights_->GetCanChangePropertyPrivilegeName(BStr(std::u16string(250, u'x').c_str()), &name));
}

TEST_F(Class, TruthValuesAreStoredNormalisedAndAnyTrueReadsTrue) {
  using PutTruth = HRESULT (IKSExtendedRoleBasedSecuredClass2::*)(VARIANT_BOOL);
  using GetTruth = HRESULT (IKSExtendedRoleBasedSecuredClass2::*)(VARIANT_BOOL*);
  const struct {
    const char16_t* attribute;
    PutTruth put;
    GetTruth get;
  } switches[] = {
      {u"_ISENCLOSURE", &IKSExtendedRoleBasedSecuredClass2::put_IsEnclosure,
       &IKSExtendedRoleBasedSecuredClass2::get_IsEnclosure},
      {u"_OBJHASADDSECURITY", &IKSExtendedRoleBasedSecuredClass2::put_ObjectHasAdditionalSecurity,
       &IKSExtendedRoleBasedSecuredClass2::get_ObjectHasAdditionalSecurity},
  };
  const struct {
    VARIANT_BOOL given;
    VARIANT_BOOL stored;
  } values[] = {{1, VARIANT_TRUE}, {VARIANT_TRUE, VARIANT_TRUE}, {0x7F, VARIANT_TRUE}, {0, VARIANT_FALSE}};
  for (const auto& s : switches) {
    SCOPED_TRACE(WideToUtf8(s.attribute));
    VARIANT_BOOL read = VARIANT_TRUE;
    EXPECT_EQ(S_OK, (rights_.Get()->*s.get)(&read));
    EXPECT_EQ(VARIANT_FALSE, read);
    for (const auto& v : values) {
      SCOPED_TRACE(v.given);
      ASSERT_EQ(S_OK, (rights_.Get()->*s.put)(v.given));
      EXPECT_EQ(v.stored, classObject_->attributes[s.attribute].boolVal);
      EXPECT_EQ(1, classObject_->writes.back().own);
      EXPECT_EQ(3, classObject_->writes.back().effectivity);
      EXPECT_EQ(S_OK, (rights_.Get()->*s.get)(&read));
      EXPECT_EQ(v.stored, read);
    }
    // A nonzero value written by an older writer reads as true.
    classObject_->attributes[s.attribute].boolVal = 1;
    EXPECT_EQ(S_OK, (rights_.Get()->*s.get)(&read));
    EXPECT_EQ(VARIANT_TRUE, read);
  }
  EXPECT_EQ(E_POINTER, rights_->get_ObjectHasAdditionalSecurity(nullptr));
  EXPECT_EQ(E_INVALIDARG, rights_->get_IsEnclosure(nullptr));
}

TEST_F(Class, TheEnclosureLinkRoleIsEmptyUntilWritten) {
  BStr role;
  EXPECT_EQ(S_OK, rights_->get_EnclosureLinkRole(&role));
  EXPECT_EQ(u"", role.View());
  EXPECT_EQ(E_INVALIDARG, rights_->put_EnclosureLinkRole(nullptr));
  EXPECT_EQ(S_OK, rights_->put_EnclosureLinkRole(BStr(u"{04750734-ED4F-21D0-B37E-000000000000}")));
  EXPECT_EQ(S_OK, rights_->get_EnclosureLinkRole(&role));
  EXPECT_EQ(u"{04750734-ED4F-21D0-B37E-000000000000}", role.View());
}

TEST_F(Class, IconsProgIdAndInheritanceStyleRoundTrip) {
  BStr text;
  EXPECT_EQ(S_OK, cls_->get_IconName(1, &text));
  EXPECT_EQ(u"", text.View());
  ASSERT_EQ(S_OK, cls_->put_IconName(1, BStr(u"open.ico")));
  ASSERT_EQ(S_OK, cls_->put_IconName(2, BStr(u"closed.ico")));
  EXPECT_EQ(S_OK, cls_->get_IconName(1, &text));
  EXPECT_EQ(u"open.ico", text.View());
  EXPECT_EQ(S_OK, cls_->get_IconName(2, &text));
  EXPECT_EQ(u"closed.ico", text.View());
  for (LONG kind : {0, 3, -1}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(E_INVALIDARG, cls_->get_IconName(kind, &text));
    EXPECT_EQ(E_INVALIDARG, cls_->put_IconName(kind, BStr(u"x.ico")));
  }
  EXPECT_EQ(E_INVALIDARG, cls_->put_IconName(1, nullptr));

  LONG style = -1;
  EXPECT_EQ(S_OK, cls_->get_InheritanceStyle(&style));
  EXPECT_EQ(0, style);
  EXPECT_EQ(S_OK, cls_->put_InheritanceStyle(2));
  EXPECT_EQ(S_OK, cls_->get_InheritanceStyle(&style));
  EXPECT_EQ(2, style);

  // The ProgID chooses code the server runs: only a caller who may change the configuration sets it.
  EXPECT_EQ(S_OK, cls_->put_ProgID(BStr(u"Vault.Drawing")));
  EXPECT_EQ(u"_CONFIGURATION_CHANGE", store_.rootContext->askedPrivilege);
  EXPECT_EQ(S_OK, cls_->get_ProgID(&text));
  EXPECT_EQ(u"Vault.Drawing", text.View());
  store_.rootContext->privilegeGranted = VARIANT_FALSE;
  EXPECT_EQ(E_ACCESSDENIED, cls_->put_ProgID(BStr(u"Other.Component")));
  EXPECT_EQ(S_OK, cls_->get_ProgID(&text));
  EXPECT_EQ(u"Vault.Drawing", text.View());
  EXPECT_EQ(E_INVALIDARG, cls_->put_ProgID(nullptr));
}

TEST_F(Class, TheRightsWordAndTheDescriptorComeFromTheClassSecurityKey) {
  LONG mask = 0;
  EXPECT_EQ(S_OK, cls_->get_AccessMask(&mask));
  EXPECT_EQ(0x5E000, mask);
  classObject_->accessMask = 0x2000;  // view only: no 0x8000, may not create objects
  EXPECT_EQ(S_OK, cls_->get_AccessMask(&mask));
  EXPECT_EQ(0x2000, mask);
  VARIANT descriptor;
  descriptor.vt = VT_BSTR;
  descriptor.bstrVal = SysAllocString(u"D:(A;;GA;;;WD)");
  EXPECT_EQ(S_OK, cls_->put_SecurityDescriptor(descriptor));
  VariantClear(&descriptor);
  EXPECT_EQ(S_OK, cls_->get_SecurityDescriptor(&descriptor));
  ASSERT_EQ(VT_BSTR, descriptor.vt);
  EXPECT_EQ(u"D:(A;;GA;;;WD)", std::u16string(descriptor.bstrVal));
  VariantClear(&descriptor);
  const GUID key = kKsClassSecurityKey;
  EXPECT_EQ(1u, classObject_->descriptors.count(key));
}

TEST_F(Class, APropertySetIsFoundByNameAmongTheAttachedOnes) {
  SchemaObject* set = store_.NewObject(u"Part");
  classObject_->AddRelation(nullptr, set->AsObject(), kKsClassPropertySetLink, 0);
  ComPtr<IKSPropertySet> found;
  ASSERT_EQ(S_OK, cls_->GetPropertySet(BStr(u"Part"), &found));
  BStr name;
  EXPECT_EQ(S_OK, found->get_InternalName(&name));
  EXPECT_EQ(u"Part", name.View());
  EXPECT_EQ(KSOM_E_KSPROPERTYSETNOTFOUND, cls_->GetPropertySet(BStr(u"Missing"), &found));
  EXPECT_FALSE(found);
  EXPECT_NE(std::u16string::npos, KsTestThreadErrorText().find(u"Missing"));
}

TEST_F(Class, NamesIdentityAndUnboundWrapper) {
  BStr text;
  EXPECT_EQ(S_OK, cls_->get_InternalName(&text));
  EXPECT_EQ(u"Drawing", text.View());
  EXPECT_EQ(S_OK, cls_->put_DisplayName(BStr(u"Drawings")));
  EXPECT_EQ(S_OK, cls_->get_DisplayName(&text));
  EXPECT_EQ(u"Drawings", text.View());
  EXPECT_EQ(S_OK, cls_->get_ID(&text));
  EXPECT_EQ(CvGuidToString(classObject_->Id()), text.View());
  ComPtr<IPersistKSObject> persist;
  ASSERT_EQ(S_OK, cls_->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
  EXPECT_EQ(S_OK, persist->GetClassID(&text));
  EXPECT_EQ(u"{67CB6C89-B4AD-11D0-A75C-002018345407}", text.View());

  ComPtr<CKSClass> unbound;
  unbound.Attach(new CKSClass(engine_.Library()));
  LONG number = 0;
  VARIANT_BOOL truth = VARIANT_FALSE;
  EXPECT_EQ(E_UNEXPECTED, unbound->get_InternalName(&text));
  EXPECT_EQ(E_UNEXPECTED, unbound->get_InheritanceStyle(&number));
  EXPECT_EQ(E_UNEXPECTED, unbound->put_IsEnclosure(VARIANT_TRUE));
  EXPECT_EQ(E_UNEXPECTED, unbound->get_IsEnclosure(&truth));
  EXPECT_EQ(E_UNEXPECTED, unbound->get_CanCreatePrivilegeName(&text));
  EXPECT_EQ(E_UNEXPECTED, unbound->get_AccessMask(&number));
  EXPECT_EQ(E_UNEXPECTED, unbound->InitializeObject(store_.AsSection(), nullptr));
}

TEST_F(Class, ExtensionsOfTheHybridPartClassAreRefusedUnlessItsWrapperMayExtendIt) {
  classObject_->internalName = u"_hybridpartdocument";
  ComPtr<IKSEventSinkHost> host;
  ASSERT_EQ(S_OK, cls_->QueryInterface(IID_IKSEventSinkHost, reinterpret_cast<void**>(&host)));
  VARIANT item;
  VariantInit(&item);
  VARIANT_BOOL allowed = VARIANT_TRUE;
  EXPECT_EQ(KSOM_E_CANNOTREGISTEREXT, host->BeforeAdd(1, &item, &allowed));
  EXPECT_EQ(VARIANT_FALSE, allowed);
  EXPECT_NE(std::u16string::npos, KsTestThreadErrorText().find(u"_hybridpartdocument"));
  // Other views are not checked; a nonzero answer is normalised.
  allowed = 1;
  EXPECT_EQ(S_OK, host->BeforeAdd(0, &item, &allowed));
  EXPECT_EQ(VARIANT_TRUE, allowed);
  allowed = VARIANT_FALSE;
  EXPECT_EQ(S_OK, host->BeforeRemove(1, &item, &allowed));
  EXPECT_EQ(VARIANT_TRUE, allowed);
}

}  // namespace
