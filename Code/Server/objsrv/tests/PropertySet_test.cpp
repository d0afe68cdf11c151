// Property sets over the real engine's attribute catalogue: creating definitions of different types with unique
// qualified names, the refusals of a creation, the transaction aborted after a creation failed half-way, the
// export switch and the checks of the definitions view.
#include "CKSPropertyDef.h"
#include "CKSPropertySet.h"
#include "KsModelIds.h"
#include "SchemaTestSupport.h"

namespace {

class PropertySet : public ::testing::Test {
 protected:
  void SetUp() override {
    setObject_ = store_.NewObject(u"Part");
    ASSERT_EQ(S_OK, CKSPropertySet::CreateInstanceRaw(error_, engine_.Library(), store_.AsSection(),
                                                      setObject_->AsObject(), &set_));
  }

  // The definitions view's item for a definition object: its wrapper, as the view hands it to the set.
  ComPtr<IDispatch> ViewItem(SchemaObject* definition) {
    ComPtr<IDispatch> wrapper;
    EXPECT_EQ(S_OK, CKSPropertyDef::CreateDispatch(error_, engine_.Library(), store_.AsSection(),
                                                   definition->AsObject(), &wrapper));
    return wrapper;
  }

  // A definition made the typed way; the HRESULT of the creation.
  HRESULT CreateOfType(const char16_t* name, LONG type, DKSPropertyDef2** def = nullptr, LONG effectivity = 2) {
    ComPtr<DKSPropertyDef2> made;
    BStr text(name);
    HRESULT hr = set_->CreatePropertyDefOfType(text, effectivity, type, &made);
    if (def) *def = made.Detach();
    return hr;
  }

  SchemaEngine engine_;
  SchemaStore store_{engine_.Items()};
  SchemaObject* setObject_ = nullptr;
  CKSError error_;
  ComPtr<CKSPropertySet> set_;
};

TEST_F(PropertySet, CreatesDefinitionsOfThreeTypesUnderUniqueQualifiedNames) {
  const struct {
    const char16_t* name;
    LONG type;
    VARTYPE vt;
  } cases[] = {{u"Title", 1, VT_BSTR}, {u"Weight", 6, VT_R8}, {u"Released", 8, VT_DATE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    ComPtr<DKSPropertyDef2> def;
    ASSERT_EQ(S_OK, CreateOfType(c.name, c.type, &def)) << WideToUtf8(KsTestThreadErrorText());
    LONG type = 0;
    EXPECT_EQ(S_OK, def->get_Type(&type));
    EXPECT_EQ(c.type, type);
    BStr display;
    EXPECT_EQ(S_OK, def->get_DisplayName(&display));
    EXPECT_EQ(std::u16string(c.name), display.View());
    // The engine's catalogue knows the qualified name with the type's VARTYPE.
    EXPECT_EQ(c.vt, engine_.CatalogueType(std::u16string(u"Part.") + c.name));
    ComPtr<IInternalKSPropertyDef> internal;
    ASSERT_EQ(S_OK, def->QueryInterface(IID_IInternalKSPropertyDef, reinterpret_cast<void**>(&internal)));
    BStr full;
    EXPECT_EQ(S_OK, internal->GetFullName(&full));
    EXPECT_EQ(std::u16string(u"Part.") + c.name, full.View());
  }
  // Each is linked below the set, found by name, and of the property-definition class.
  EXPECT_EQ(3u, setObject_->children[kKsPropertySetDefinitionLink].size());
  // The chain that orders them is the meta store's bootstrap's (and the ordered view's) to make.
  EXPECT_TRUE(setObject_->children[kKsDefinitionOrderLink].empty());
  ComPtr<DKSPropertyDef2> found;
  EXPECT_EQ(S_OK, set_->GetPropertyDef(BStr(u"Weight"), &found));
  BStr name;
  ASSERT_TRUE(found);
  EXPECT_EQ(S_OK, found->get_InternalName(&name));
  EXPECT_EQ(u"Weight", name.View());
  for (const GUID& cls : store_.createdClasses) EXPECT_EQ(SchemaMetaStore::ClassOfKind(3), cls);
  EXPECT_EQ(0, store_.aborts);
}

TEST_F(PropertySet, EnumeratesItsDefinitionsAsTheirWrappers) {
  ASSERT_EQ(S_OK, CreateOfType(u"Title", 1));
  ASSERT_EQ(S_OK, CreateOfType(u"Weight", 6));
  store_.typedWrapper = [this](SchemaObject* object, IDispatch** out) {
    return CKSPropertyDef::CreateDispatch(error_, engine_.Library(), store_.AsSection(), object->AsObject(), out);
  };
  ComPtr<IUnknown> made;
  ASSERT_EQ(S_OK, set_->EnumPropertyDefs(&made)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IEnumVARIANT> definitions;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&definitions)));
  std::vector<std::u16string> names;
  VARIANT item;
  ULONG fetched = 0;
  while (definitions->Next(1, &item, &fetched) == S_OK && fetched == 1) {
    ComPtr<DKSPropertyDef2> def;
    ASSERT_EQ(VT_DISPATCH, item.vt);
    ASSERT_EQ(S_OK, item.pdispVal->QueryInterface(IID_DKSPropertyDef2, reinterpret_cast<void**>(&def)));
    BStr name;
    def->get_InternalName(&name);
    names.emplace_back(name.View());
    VariantClear(&item);
  }
  EXPECT_EQ((std::vector<std::u16string>{u"Title", u"Weight"}), names);
  GUID link{};
  EXPECT_EQ(S_OK, set_->GetDefinitionLinkClass(&link));
  EXPECT_EQ(kKsPropertySetDefinitionLink, link);
  EXPECT_EQ(S_OK, set_->GetDefinitionOrderKey(&link));
  EXPECT_EQ(kKsDefinitionOrderLink, link);
}

TEST_F(PropertySet, RefusesWhatANewDefinitionMayNotBe) {
  ASSERT_EQ(S_OK, CreateOfType(u"Title", 1));
  // Names the catalogue knew before (from earlier definitions of a set of that name).
  ASSERT_EQ(S_OK, engine_.Items()->RegisterAttribute(BStr(u"Part.Weight"), VT_R8, 0));
  ASSERT_EQ(S_OK, engine_.Items()->RegisterAttribute(BStr(u"Part.Colour"), VT_BSTR, 0));
  const size_t before = store_.ObjectCount();
  const struct {
    const char16_t* name;
    LONG type;
    HRESULT expected;
  } cases[] = {
      {nullptr, 1, E_INVALIDARG},
      {u"", 1, E_INVALIDARG},
      {u"Has blank", 1, KSOM_E_INVALIDNAME},
      {u"Semi;colon", 1, KSOM_E_INVALIDNAME},
      {u"Title", 1, KSOM_E_KSPROPERTYDEFEXISTS},
      {u"Fresh", 0, DISP_E_BADVARTYPE},
      {u"Fresh", 13, DISP_E_BADVARTYPE},
      {u"Colour", 6, KSOM_E_PROPDEFTYPECHANGED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? WideToUtf8(c.name) : "<null>");
    ComPtr<DKSPropertyDef2> def;
    EXPECT_EQ(c.expected, CreateOfType(c.name, c.type, &def));
    EXPECT_FALSE(def);
  }
  // A refused creation makes no object.
  EXPECT_EQ(before, store_.ObjectCount());
  // The same type as the catalogue's is accepted.
  EXPECT_EQ(S_OK, CreateOfType(u"Weight", 6));
}

TEST_F(PropertySet, TheUntypedCreationSkipsTheCatalogueAndTakesTheLongType) {
  ASSERT_EQ(S_OK, engine_.Items()->RegisterAttribute(BStr(u"Part.Count"), VT_BSTR, 0));
  ComPtr<DKSPropertyDef2> def;
  ASSERT_EQ(S_OK, set_->CreatePropertyDef(BStr(u"Count"), 3, &def)) << WideToUtf8(KsTestThreadErrorText());
  LONG type = 0;
  LONG effectivity = 0;
  EXPECT_EQ(S_OK, def->get_Type(&type));
  EXPECT_EQ(S_OK, def->get_EffectivityTypes(&effectivity));
  EXPECT_EQ(4, type);
  EXPECT_EQ(3, effectivity);
  // The catalogue's entry is left as it was.
  EXPECT_EQ(VT_BSTR, engine_.CatalogueType(u"Part.Count"));
  EXPECT_EQ(KSOM_E_KSPROPERTYDEFEXISTS, set_->CreatePropertyDef(BStr(u"Count"), 3, &def));
}

TEST_F(PropertySet, TheCatalogueCheckWithoutTypeRefusesAnyKnownName) {
  ASSERT_EQ(S_OK, engine_.Items()->RegisterAttribute(BStr(u"Part.Used"), VT_I4, 0));
  EXPECT_EQ(KSOM_E_PROPDEFNAMENOTUNIQUE, set_->CheckAttributeName(u"USED", -1));
  EXPECT_EQ(S_OK, set_->CheckAttributeName(u"Used", VT_I4));
  EXPECT_EQ(KSOM_E_PROPDEFTYPECHANGED, set_->CheckAttributeName(u"Used", VT_BSTR));
  EXPECT_EQ(S_OK, set_->CheckAttributeName(u"Unused", -1));
  EXPECT_EQ(S_OK, set_->CheckAttributeName(nullptr, -1));
}

// A creation that fails after the new object was made marks the transaction to roll back, so that a later
// commit cannot keep an orphaned definition.
TEST_F(PropertySet, AFailureAfterTheObjectWasMadeAbortsTheTransaction) {
  setObject_->addRelationResult = E_ACCESSDENIED;
  ComPtr<DKSPropertyDef2> def;
  EXPECT_EQ(E_ACCESSDENIED, set_->CreatePropertyDefOfType(BStr(u"Title"), 2, 1, &def));
  EXPECT_FALSE(def);
  EXPECT_EQ(1, store_.aborts);
}

TEST_F(PropertySet, TheExportSwitchRoundTripsAsAVariantTruthValue) {
  VARIANT_BOOL exported = VARIANT_TRUE;
  EXPECT_EQ(S_OK, set_->get_Export(&exported));
  EXPECT_EQ(VARIANT_FALSE, exported);
  EXPECT_EQ(S_OK, set_->put_Export(1));
  const std::u16string attribute = u"KSPropertySetPropertySet._EXPORT";
  ASSERT_EQ(VT_BOOL, setObject_->TypeOf(attribute));
  EXPECT_EQ(VARIANT_TRUE, setObject_->attributes[attribute].boolVal);
  EXPECT_EQ(S_OK, set_->get_Export(&exported));
  EXPECT_EQ(VARIANT_TRUE, exported);
  VARIANT odd;
  odd.vt = VT_I4;
  odd.lVal = 1;
  setObject_->SetAttribute(1, 2, BStr(attribute.c_str()), odd);
  EXPECT_EQ(E_UNEXPECTED, set_->get_Export(&exported));
  EXPECT_EQ(E_POINTER, set_->get_Export(nullptr));
}

TEST_F(PropertySet, TheDefinitionsViewRefusesADefinitionOfAnotherSet) {
  SchemaObject* otherSet = store_.NewObject(u"Other");
  SchemaObject* foreign = store_.NewObject(u"Foreign");
  SchemaObject* own = store_.NewObject(u"Own");
  SchemaObject* loose = store_.NewObject(u"Loose");
  otherSet->AddRelation(nullptr, foreign->AsObject(), kKsPropertySetDefinitionLink, 0);
  setObject_->AddRelation(nullptr, own->AsObject(), kKsPropertySetDefinitionLink, 0);
  const struct {
    SchemaObject* definition;
    VARIANT_BOOL allowed;
  } cases[] = {{foreign, VARIANT_FALSE}, {own, VARIANT_TRUE}, {loose, VARIANT_TRUE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.definition->internalName));
    ComPtr<IDispatch> wrapper = ViewItem(c.definition);
    VARIANT item;
    item.vt = VT_DISPATCH;
    item.pdispVal = wrapper.Get();
    VARIANT_BOOL allowed = 1;
    EXPECT_EQ(S_OK, set_->BeforeAdd(0, &item, &allowed));
    EXPECT_EQ(c.allowed, allowed);
  }
  EXPECT_EQ(1u, otherSet->children[kKsPropertySetDefinitionLink].size());
}

TEST_F(PropertySet, ADefinitionInUseCannotBeRemoved) {
  const struct {
    GUID user;
    HRESULT refusal;
  } cases[] = {
      {{0x04750740, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}}, KSOM_E_CANNOTREMOVEPROPERTY},
      {kKsFilterPropertyDefLink, KSOM_E_CANNOTREMOVEPROPERTY2},
      {kKsAssignedPropertyDefLink, KSOM_E_CANNOTREMOVEPROPERTY3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(CvGuidToString(c.user)));
    SchemaObject* definition = store_.NewObject(u"Used");
    store_.NewObject(u"User")->AddRelation(nullptr, definition->AsObject(), c.user, 0);
    ComPtr<IDispatch> wrapper = ViewItem(definition);
    VARIANT item;
    item.vt = VT_DISPATCH;
    item.pdispVal = wrapper.Get();
    VARIANT_BOOL allowed = VARIANT_TRUE;
    EXPECT_EQ(c.refusal, set_->BeforeRemove(0, &item, &allowed));
    EXPECT_EQ(VARIANT_FALSE, allowed);
  }
}

// Removing a definition that sits between P and C under a role joins P to C directly and drops the record of
// the chain; a locked definition is unlocked for the walk and locked again, also when the walk fails.
class PropertySetRemoval : public PropertySet {
 protected:
  void SetUp() override {
    PropertySet::SetUp();
    definition_ = store_.NewObject(u"Middle");
    parent_ = store_.NewObject(u"P");
    child_ = store_.NewObject(u"C");
    role_ = store_.NewObject(u"Role");
    parent_->AddRelation(nullptr, definition_->AsObject(), role_->Id(), 0);
    definition_->AddRelation(nullptr, child_->AsObject(), role_->Id(), 0);
    role_->AddRelation(nullptr, definition_->AsObject(), kKsChainRecordLink, 0);
    definition_->locked = 1;
    parent_->locked = 1;
  }
  HRESULT Remove(VARIANT_BOOL* allowed) {
    wrapper_ = ViewItem(definition_);
    VARIANT item;
    item.vt = VT_DISPATCH;
    item.pdispVal = wrapper_.Get();
    return set_->BeforeRemove(0, &item, allowed);
  }
  SchemaObject* definition_ = nullptr;
  SchemaObject* parent_ = nullptr;
  SchemaObject* child_ = nullptr;
  SchemaObject* role_ = nullptr;
  ComPtr<IDispatch> wrapper_;
};

TEST_F(PropertySetRemoval, JoinsParentAndChildOfTheChainAndDropsItsRecord) {
  VARIANT_BOOL allowed = VARIANT_FALSE;
  ASSERT_EQ(S_OK, Remove(&allowed)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(VARIANT_TRUE, allowed);
  const GUID role = role_->Id();
  ASSERT_EQ(1u, parent_->children[role].size());
  EXPECT_EQ(child_, parent_->children[role].front());
  EXPECT_TRUE(definition_->children[role].empty());
  EXPECT_TRUE(definition_->parents[role].empty());
  EXPECT_TRUE(role_->children[kKsChainRecordLink].empty());
  EXPECT_EQ(1, definition_->locked);
  EXPECT_EQ(1, parent_->locked);
  EXPECT_EQ(0, store_.aborts);
}

TEST_F(PropertySetRemoval, AFailedWalkAbortsAndLocksAgainWhatItUnlocked) {
  parent_->removeChildResult = E_ACCESSDENIED;
  VARIANT_BOOL allowed = VARIANT_TRUE;
  EXPECT_EQ(E_ACCESSDENIED, Remove(&allowed));
  EXPECT_EQ(VARIANT_FALSE, allowed);
  EXPECT_EQ(1, store_.aborts);
  EXPECT_EQ(1, definition_->locked);
  EXPECT_EQ(1, parent_->locked);
  EXPECT_EQ((std::vector<std::string>{"unlock", "lock"}), definition_->lockCalls);
  EXPECT_EQ((std::vector<std::string>{"unlock", "lock"}), parent_->lockCalls);
}

TEST_F(PropertySet, AnUnboundSetAnswersUnexpected) {
  ComPtr<CKSPropertySet> unbound;
  unbound.Attach(new CKSPropertySet(engine_.Library()));
  BStr text;
  ComPtr<DKSPropertyDef2> def;
  VARIANT_BOOL exported = VARIANT_FALSE;
  EXPECT_EQ(E_UNEXPECTED, unbound->get_InternalName(&text));
  EXPECT_EQ(E_UNEXPECTED, unbound->get_ID(&text));
  EXPECT_EQ(E_UNEXPECTED, unbound->GetPropertyDef(BStr(u"X"), &def));
  EXPECT_EQ(E_UNEXPECTED, unbound->CreatePropertyDefOfType(BStr(u"X"), 0, 1, &def));
  EXPECT_EQ(E_UNEXPECTED, unbound->get_Export(&exported));
  EXPECT_EQ(E_FAIL, unbound->GetClassID(&text));
  EXPECT_EQ(S_OK, set_->GetClassID(&text));
  EXPECT_EQ(u"{67CB6C13-B4AD-11D0-A75C-002018345407}", text.View());
}

}  // namespace
