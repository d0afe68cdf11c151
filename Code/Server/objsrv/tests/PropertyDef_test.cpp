// Property definitions over the real engine's attribute catalogue: type, effectivity and location round trips
// with their errors, the registration a type write makes (once per wrapper), and a failed registration that is
// reported instead of dropped.
#include "CKSError.h"
#include "CKSPropertyDef.h"
#include "CKSPropertySet.h"
#include "KsModelIds.h"
#include "KsPropertyNameIds.h"
#include "KsPropertyPath.h"
#include "SchemaTestSupport.h"

namespace {

class PropertyDef : public ::testing::Test {
 protected:
  void SetUp() override {
    SchemaObject* set = store_.NewObject(u"Part");
    object_ = store_.NewObject(u"Weight");
    set->AddRelation(nullptr, object_->AsObject(), kKsPropertySetDefinitionLink, 0);
    def_ = Wrap(store_);
  }
  ComPtr<CKSPropertyDef> Wrap(SchemaStore& store) {
    ComPtr<CKSPropertyDef> def;
    EXPECT_EQ(S_OK, CKSPropertyDef::CreateInstanceRaw(error_, engine_.Library(), store.AsSection(),
                                                      object_->AsObject(), &def));
    return def;
  }
  // The engine path under which the definition keeps the property of that string id.
  std::u16string PathOf(UINT nameId) {
    BStr path;
    EXPECT_EQ(S_OK, KsGetPropertyPathInSet(error_, IDS_PN_PROPERTYDEFPROPERTYSET, nameId, &path));
    return std::u16string(path.View());
  }
  void Store(UINT nameId, VARIANT value) { object_->SetAttribute(0, 0, BStr(PathOf(nameId).c_str()), value); }

  SchemaEngine engine_;
  SchemaStore store_{engine_.Items()};
  SchemaObject* object_ = nullptr;
  CKSError error_;
  ComPtr<CKSPropertyDef> def_;
};

TEST_F(PropertyDef, EveryTypeCodeRoundTripsAndRegistersItsVarType) {
  const struct {
    LONG type;
    VARTYPE vt;
  } cases[] = {{1, VT_BSTR}, {2, VT_UI1},  {3, VT_I2},   {4, VT_I4},
               {5, VT_R4},   {6, VT_R8},   {7, VT_BOOL}, {8, VT_DATE},
               {9, VT_CY},   {10, VT_ARRAY | VT_UI1}, {11, VT_ARRAY | VT_UI1}, {12, VT_ARRAY | VT_UI1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ComPtr<CKSPropertyDef> fresh = Wrap(store_);  // a wrapper registers through its type write once
    ASSERT_EQ(S_OK, fresh->put_Type(c.type)) << WideToUtf8(KsTestThreadErrorText());
    LONG type = 0;
    EXPECT_EQ(S_OK, fresh->get_Type(&type));
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(c.vt, engine_.CatalogueType(u"Part.Weight"));
  }
}

TEST_F(PropertyDef, ATypeOutsideTheCodesIsRefusedAndLeavesTheStoredType) {
  ASSERT_EQ(S_OK, def_->put_Type(6));
  for (LONG bad : {0, 13, -1, 100}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(DISP_E_BADVARTYPE, def_->put_Type(bad));
    LONG type = 0;
    EXPECT_EQ(S_OK, def_->get_Type(&type));
    EXPECT_EQ(6, type);
  }
}

TEST_F(PropertyDef, StoredValuesReadAsTheirTypeOrFailAsUnexpected) {
  const struct {
    UINT nameId;
    VARTYPE stored;
    HRESULT expected;
  } cases[] = {
      {IDS_PN_TYPE, VT_NULL, S_OK},          {IDS_PN_TYPE, VT_I2, E_UNEXPECTED},
      {IDS_PN_TYPE, VT_BSTR, E_UNEXPECTED},  {IDS_PN_EFFECTIVITYTYPES, VT_NULL, S_OK},
      {IDS_PN_EFFECTIVITYTYPES, VT_R8, E_UNEXPECTED}, {IDS_PN_LENGTH, VT_NULL, S_OK},
      {IDS_PN_LENGTH, VT_I4, E_UNEXPECTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nameId << " vt " << c.stored);
    VARIANT value;
    VariantInit(&value);
    value.vt = c.stored;
    if (c.stored == VT_BSTR) value.bstrVal = SysAllocString(u"4");
    Store(c.nameId, value);
    VariantClear(&value);
    LONG number = -7;
    SHORT length = -7;
    const HRESULT hr = c.nameId == IDS_PN_TYPE             ? def_->get_Type(&number)
                       : c.nameId == IDS_PN_EFFECTIVITYTYPES ? def_->get_EffectivityTypes(&number)
                                                             : def_->get_Length(&length);
    EXPECT_EQ(c.expected, hr);
    if (c.expected == S_OK) {
      EXPECT_EQ(0, c.nameId == IDS_PN_LENGTH ? length : number);
    }
  }
}

TEST_F(PropertyDef, EffectivityAndLengthRoundTrip) {
  ASSERT_EQ(S_OK, def_->put_Type(1));
  for (LONG effectivity : {0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE(effectivity);
    EXPECT_EQ(S_OK, def_->put_EffectivityTypes(effectivity));
    LONG read = -1;
    EXPECT_EQ(S_OK, def_->get_EffectivityTypes(&read));
    EXPECT_EQ(effectivity, read);
  }
  EXPECT_EQ(S_OK, def_->put_Length(80));
  SHORT length = 0;
  EXPECT_EQ(S_OK, def_->get_Length(&length));
  EXPECT_EQ(80, length);
}

TEST_F(PropertyDef, TheRegistrationFlagByteFollowsTheEffectivityType) {
  const struct {
    LONG effectivity;
    BYTE flags;
  } cases[] = {{0, 0}, {1, 12}, {2, 12}, {3, 4}, {4, 0}, {5, 8}, {6, 0}, {-1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.effectivity);
    EXPECT_EQ(c.flags, CKSPropertyDef::RegistrationFlags(c.effectivity));
  }
}

TEST_F(PropertyDef, AWrapperRegistersThroughItsTypeWriteOnce) {
  ASSERT_EQ(S_OK, def_->put_Type(1));
  EXPECT_EQ(VT_BSTR, engine_.CatalogueType(u"Part.Weight"));
  ASSERT_EQ(S_OK, def_->put_Type(6));
  EXPECT_EQ(VT_BSTR, engine_.CatalogueType(u"Part.Weight"));
  // A fresh wrapper over the same object registers again; so does an effectivity write.
  ASSERT_EQ(S_OK, Wrap(store_)->put_Type(6));
  EXPECT_EQ(VT_R8, engine_.CatalogueType(u"Part.Weight"));
  ASSERT_EQ(S_OK, def_->put_Type(8));
  ASSERT_EQ(S_OK, def_->put_EffectivityTypes(3));
  EXPECT_EQ(VT_DATE, engine_.CatalogueType(u"Part.Weight"));
}

// A registration the engine cannot take is the caller's failure: the write stands, but no caller may believe
// the catalogue knows the name.
TEST_F(PropertyDef, AFailedRegistrationIsReportedAndTheWriteStands) {
  SchemaStore withoutEngine(nullptr);
  SchemaObject* set = withoutEngine.NewObject(u"Part");
  set->AddRelation(nullptr, object_->AsObject(), kKsPropertySetDefinitionLink, 0);
  object_->parents[kKsPropertySetDefinitionLink] = {set};
  ComPtr<CKSPropertyDef> def = Wrap(withoutEngine);
  EXPECT_EQ(KSOM_E_NOCISERVICE, def->put_Type(1));
  LONG type = 0;
  EXPECT_EQ(S_OK, def->get_Type(&type));
  EXPECT_EQ(1, type);
  EXPECT_EQ(KSOM_E_NOCISERVICE, def->put_EffectivityTypes(2));
  LONG effectivity = 0;
  EXPECT_EQ(S_OK, def->get_EffectivityTypes(&effectivity));
  EXPECT_EQ(2, effectivity);
  // Without a type there is nothing to register yet: the effectivity write alone succeeds.
  SchemaObject* untyped = withoutEngine.NewObject(u"Untyped");
  set->AddRelation(nullptr, untyped->AsObject(), kKsPropertySetDefinitionLink, 0);
  ComPtr<CKSPropertyDef> fresh;
  ASSERT_EQ(S_OK, CKSPropertyDef::CreateInstanceRaw(error_, engine_.Library(), withoutEngine.AsSection(),
                                                    untyped->AsObject(), &fresh));
  EXPECT_EQ(S_OK, fresh->put_EffectivityTypes(2));
}

TEST_F(PropertyDef, TheLocationIsRemoteUntilWritten) {
  LONG location = -1;
  EXPECT_EQ(S_OK, def_->get_PropertyLocation(&location));
  EXPECT_EQ(0, location);
  EXPECT_EQ(S_OK, def_->put_PropertyLocation(1));
  EXPECT_EQ(S_OK, def_->get_PropertyLocation(&location));
  EXPECT_EQ(1, location);
  ASSERT_FALSE(object_->writes.empty());
  EXPECT_EQ(u"_PROPERTY_LOCATION", object_->writes.back().name);
  EXPECT_EQ(1, object_->writes.back().own);
  EXPECT_EQ(2, object_->writes.back().effectivity);
  EXPECT_EQ(E_INVALIDARG, def_->get_PropertyLocation(nullptr));
}

TEST_F(PropertyDef, TheFullNameNeedsAnInternalNameAndASet) {
  BStr full;
  EXPECT_EQ(S_OK, def_->GetFullName(&full));
  EXPECT_EQ(u"Part.Weight", full.View());
  EXPECT_EQ(E_POINTER, def_->GetFullName(nullptr));
  // "Part." and 514 characters fit; one more does not.
  object_->internalName = std::u16string(514, u'w');
  EXPECT_EQ(S_OK, def_->GetFullName(&full));
  EXPECT_EQ(519u, full.Length());
  object_->internalName += u'w';
  EXPECT_EQ(E_INVALIDARG, def_->GetFullName(&full));
  object_->internalName.clear();
  EXPECT_EQ(E_FAIL, def_->GetFullName(&full));
  SchemaObject* orphan = store_.NewObject(u"Orphan");
  ComPtr<CKSPropertyDef> alone;
  ASSERT_EQ(S_OK, CKSPropertyDef::CreateInstanceRaw(error_, engine_.Library(), store_.AsSection(),
                                                    orphan->AsObject(), &alone));
  EXPECT_EQ(KSOM_E_CANNOTGETUNIQUEPARENT, alone->GetFullName(&full));
  ComPtr<IKSPropertySet> set;
  EXPECT_EQ(KSOM_E_CANNOTGETUNIQUEPARENT, alone->get_PropertySet(&set));
}

TEST_F(PropertyDef, AnUnboundDefinitionAnswersUnexpected) {
  ComPtr<CKSPropertyDef> unbound;
  unbound.Attach(new CKSPropertyDef(engine_.Library()));
  LONG number = 0;
  BStr text;
  EXPECT_EQ(E_UNEXPECTED, unbound->get_Type(&number));
  EXPECT_EQ(E_UNEXPECTED, unbound->put_Type(1));
  EXPECT_EQ(E_UNEXPECTED, unbound->put_EffectivityTypes(1));
  EXPECT_EQ(E_UNEXPECTED, unbound->get_PropertyLocation(&number));
  EXPECT_EQ(E_UNEXPECTED, unbound->put_PropertyLocation(1));
  EXPECT_EQ(E_UNEXPECTED, unbound->get_InternalName(&text));
  EXPECT_EQ(E_NOTIMPL, def_->Reserved17());
  EXPECT_EQ(E_NOTIMPL, def_->Reserved18());
}

}  // namespace
