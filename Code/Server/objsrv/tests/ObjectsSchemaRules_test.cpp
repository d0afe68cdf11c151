// Schema and context routines: sibling sections, the parent privilege check, property references, routed
// property definitions, the property sets of a class, reopening rows in another section, joined internal names.
#include "CKSEDMBase.h"
#include "CKSError.h"
#include "KsProductRoot.h"
#include "KsInternalName.h"
#include "KsPropertyNameIds.h"
#include "EngineQueryFakes.h"
#include "KsSchemaRules.h"
#include "ObjsrvTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Wrapper final : public CKSEDMBase {
 public:
  Wrapper() : CKSEDMBase(IDS_PN_COMMONPROPERTYSET, nullptr) {}
};

IUnknown* Unk(FakeObject* object) { return static_cast<IInternalKSObject2*>(object); }

class SchemaRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    KsReadProductRoot();
    object_ = new FakeObject(FakeId(42));
    object_->section = static_cast<IKSInternalSection*>(&section_);
    wrapper_ = new Wrapper();
    ASSERT_EQ(wrapper_->InitPersist(nullptr, Unk(object_)), S_OK);
  }
  void TearDown() override {
    wrapper_->Release();
    object_->Release();
  }
  IUnknown* Section() { return static_cast<IKSInternalSection*>(&section_); }

  CvTempStateRoot root_;
  FakeSection section_;
  FakeObject* object_ = nullptr;
  Wrapper* wrapper_ = nullptr;
};

TEST_F(SchemaRulesTest, OpenSiblingSectionOpensInTheCurrentContext) {
  struct Case {
    const char* what;
    const char16_t* dataStoreName;
    bool hasContext;
    HRESULT openResult;
    HRESULT hr;
  } cases[] = {
      {"opens", u"Vault", true, S_OK, S_OK},
      {"section not open", u"", true, S_OK, KSOM_E_NOTCONNECTED},
      {"no context", u"Vault", false, S_OK, E_FAIL},
      {"data store refuses", u"Vault", true, E_ACCESSDENIED, E_ACCESSDENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSection sibling;
    FakeContext context;
    FakeDataStore store;
    store.section = static_cast<IKSInternalSection*>(&sibling);
    store.openResult = c.openResult;
    section_.dataStoreName = c.dataStoreName;
    section_.dataStore = &store;
    section_.currentContext = c.hasContext ? &context : nullptr;
    IKSInternalSection* opened = nullptr;
    EXPECT_EQ(wrapper_->OpenSiblingSection(Section(), &opened), c.hr);
    if (SUCCEEDED(c.hr)) {
      EXPECT_EQ(opened, static_cast<IKSInternalSection*>(&sibling));
      EXPECT_EQ(store.openedName, u"Vault");
      EXPECT_EQ(store.openedContext, static_cast<IKSContext*>(&context));
      EXPECT_EQ(store.openedMode, 2);
      opened->Release();
    } else {
      EXPECT_EQ(opened, nullptr);
    }
    EXPECT_EQ(sibling.refs, 1);
    EXPECT_EQ(context.refs, 1);
    EXPECT_EQ(store.refs, 1);
  }
  section_.dataStore = nullptr;
  section_.currentContext = nullptr;
}

TEST_F(SchemaRulesTest, ParentPrivilegeIsCheckedWhereTheContextKeepsIt) {
  enum Target { kGiven, kSub };
  struct Case {
    const char* what;
    int current;  // 0 root, 1 sub-context, 2 user context below sub, 3 user context below root
    VARIANT_BOOL granted;
    Target checkedOn;
    HRESULT hr;
  } cases[] = {
      {"sub-context: its object", 1, VARIANT_TRUE, kSub, S_OK},
      {"root context: the given object", 0, VARIANT_TRUE, kGiven, S_OK},
      {"user context: its parent's object", 2, VARIANT_TRUE, kSub, S_OK},
      {"user context below root: the given object", 3, VARIANT_TRUE, kGiven, S_OK},
      {"denied", 1, VARIANT_FALSE, kSub, E_ACCESSDENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeObject* given = new FakeObject(FakeId(1));
    FakeObject* subObject = new FakeObject(FakeId(2));
    FakeContext root;
    FakeContext sub;
    sub.parent = &root;
    sub.persistent = Unk(subObject);
    FakeContext userBelowSub;
    userBelowSub.userMode = VARIANT_TRUE;
    userBelowSub.parent = &sub;
    FakeContext userBelowRoot;
    userBelowRoot.userMode = VARIANT_TRUE;
    userBelowRoot.parent = &root;
    FakeContext* contexts[] = {&root, &sub, &userBelowSub, &userBelowRoot};
    section_.currentContext = contexts[c.current];
    FakeObject* checked = c.checkedOn == kSub ? subObject : given;
    checked->privilegeGranted = c.granted;
    EXPECT_EQ(wrapper_->CheckParentPrivilege(Unk(given), nullptr), c.hr);
    EXPECT_EQ(checked->lastPrivilege, u"_DOCUMENT_TYPE_CREATE");
    EXPECT_EQ((checked == given ? subObject : given)->lastPrivilege, u"");
    for (FakeContext* context : contexts) EXPECT_EQ(context->refs, 1);
    EXPECT_EQ(subObject->refs, 1);
    given->Release();
    subObject->Release();
  }
  section_.currentContext = nullptr;
}

// A meta store with the class "KSDocument" (entry, class object, wrapper) that owns property set "Set" with "Prop";
// the set "Other" with "X" belongs to no class.
class SchemaStoreTest : public SchemaRulesTest {
 protected:
  void SetUp() override {
    SchemaRulesTest::SetUp();
    storeObject_ = new FakeObject(FakeId(10));
    entry_ = new FakeObject(FakeId(11));
    classObject_ = new FakeObject(FakeId(12));
    setObject_ = new FakeObject(FakeId(13));
    otherObject_ = new FakeObject(FakeId(14));
    meta_.persistent = Unk(storeObject_);
    storeObject_->children[u"KSDocument"] = Unk(entry_);
    entry_->uniqueChild = Unk(classObject_);
    classObject_->typedObject = static_cast<IKSClass*>(&class_);
    classObject_->linkedChildren.push_back(Unk(setObject_));
    class_.persistent = Unk(classObject_);
    set_.persistent = Unk(setObject_);
    other_.persistent = Unk(otherObject_);
    prop_.set = &set_;
    x_.set = &other_;
    set_.defs[u"Prop"] = &prop_;
    other_.defs[u"X"] = &x_;
    meta_.sets[u"Set"] = &set_;
    meta_.sets[u"Other"] = &other_;
  }
  void TearDown() override {
    for (FakeObject* object : {storeObject_, entry_, classObject_, setObject_, otherObject_}) {
      EXPECT_EQ(object->refs, 1);
      object->Release();
    }
    SchemaRulesTest::TearDown();
  }
  IUnknown* Meta() { return static_cast<IKSMetaStore*>(&meta_); }

  FakeObject* storeObject_ = nullptr;
  FakeObject* entry_ = nullptr;
  FakeObject* classObject_ = nullptr;
  FakeObject* setObject_ = nullptr;
  FakeObject* otherObject_ = nullptr;
  FakeMetaStore meta_;
  FakeClass class_;
  FakePropertySet set_;
  FakePropertySet other_;
  FakePropertyDef prop_;
  FakePropertyDef x_;
};

TEST_F(SchemaStoreTest, PropertyReferences) {
  struct Case {
    const char16_t* reference;
    HRESULT hr;
  } cases[] = {
      {u"KSDocument:Set.Prop", S_OK},
      {u"KSDocument:Set", E_INVALIDARG},
      {u"KSDocument", E_INVALIDARG},
      {u":Set.Prop", E_INVALIDARG},
      {u"KSDocument:.Prop", E_INVALIDARG},
      {u"KSDocument:Set.", E_INVALIDARG},
      {u"KSDocument:Other.X", E_INVALIDARG},  // the definition belongs to another class
      {u"KSDocument:Set.Missing", KSOM_E_KSPROPERTYDEFNOTFOUND},
      {u"KSDocument:Nothing.Prop", KSOM_E_KSPROPERTYSETNOTFOUND},
      {u"KSFolder:Set.Prop", KSOM_E_OBJECTNOTFOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reference, c.reference + std::u16string(c.reference).size()));
    CKSError error;
    IKSClass* cls = nullptr;
    DKSPropertyDef* def = nullptr;
    EXPECT_EQ(KsResolvePropertyReference(error, Meta(), c.reference, &cls, &def), c.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(cls, static_cast<IKSClass*>(&class_));
      EXPECT_EQ(def, static_cast<DKSPropertyDef*>(&prop_));
      cls->Release();
      def->Release();
    } else {
      EXPECT_EQ(cls, nullptr);
      EXPECT_EQ(def, nullptr);
    }
    EXPECT_EQ(class_.refs, 1);
    EXPECT_EQ(prop_.refs, 1);
    EXPECT_EQ(set_.refs, 1);
  }
}

TEST_F(SchemaStoreTest, WellKnownClassesAndFullNames) {
  CKSError error;
  meta_.classes[u"KSDocument"] = &class_;
  IKSClass* cls = nullptr;
  EXPECT_EQ(KsGetDocumentClass(error, Meta(), &cls), S_OK);
  EXPECT_EQ(cls, static_cast<IKSClass*>(&class_));
  cls->Release();
  EXPECT_EQ(KsGetFolderClass(error, Meta(), &cls), KSOM_E_KSCLASSNOTFOUND);
  EXPECT_EQ(cls, nullptr);
  EXPECT_EQ(meta_.classLookups, (std::vector<std::u16string>{u"KSDocument", u"KSFolder"}));

  BSTR name = nullptr;
  EXPECT_EQ(KsGetPropertyDefFullName(error, nullptr, &name), E_INVALIDARG);
  EXPECT_EQ(KsGetPropertyDefFullName(error, static_cast<DKSPropertyDef*>(&prop_), &name), S_OK);
  EXPECT_EQ(std::u16string(name), u"Set.Prop");
  SysFreeString(name);
}

TEST_F(SchemaStoreTest, RoutedDefinitionIsCreatedOnceInASiblingSection) {
  FakeSection sibling;
  FakeContext context;
  FakeDataStore store;
  FakeMetaStore siblingMeta;
  FakePropertySet routed;
  FakeObject* routedObject = new FakeObject(FakeId(20));
  routed.persistent = Unk(routedObject);
  store.section = static_cast<IKSInternalSection*>(&sibling);
  sibling.metaStore = static_cast<IKSMetaStore*>(&siblingMeta);
  siblingMeta.sets[u"RoutedPropertySet"] = &routed;
  meta_.sets[u"RoutedPropertySet"] = &routed;  // what the sibling commits, this section then sees
  section_.dataStore = &store;
  section_.currentContext = &context;
  prop_.displayName = u"Weight";
  prop_.effectivity = 2;
  prop_.type = 0;  // gives none: created as type 1

  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    CKSError error;
    DKSPropertyDef* def = nullptr;
    ASSERT_EQ(KsGetRoutedPropertyDef(error, Section(), Meta(), static_cast<DKSPropertyDef*>(&prop_), u"Weight_R",
                                      &def),
              S_OK);
    ASSERT_EQ(routed.created.size(), 1u);
    EXPECT_EQ(def, static_cast<DKSPropertyDef*>(routed.created[0].get()));
    def->Release();
  }
  EXPECT_EQ(routed.creations[0].name, u"Weight_R");
  EXPECT_EQ(routed.creations[0].effectivity, 2);
  EXPECT_EQ(routed.creations[0].type, 1);
  EXPECT_EQ(routed.created[0]->displayName, u"Weight");
  EXPECT_EQ(sibling.commits, 1);
  EXPECT_EQ(routedObject->lockCalls, (std::vector<std::string>{"unlock", "lock"}));

  // A definition that cannot be made: the set is locked again and nothing is committed.
  routed.createResult = KSOM_E_INVALIDNAME;
  routedObject->lockCalls.clear();
  CKSError error;
  DKSPropertyDef* def = nullptr;
  EXPECT_EQ(KsGetRoutedPropertyDef(error, Section(), Meta(), static_cast<DKSPropertyDef*>(&prop_), u"Bad", &def),
            KSOM_E_INVALIDNAME);
  EXPECT_EQ(def, nullptr);
  EXPECT_EQ(sibling.commits, 1);
  EXPECT_EQ(routedObject->lockCalls, (std::vector<std::string>{"unlock", "lock"}));
  EXPECT_EQ(sibling.refs, 1);
  EXPECT_EQ(routed.refs, 1);
  routedObject->Release();
  section_.dataStore = nullptr;
  section_.currentContext = nullptr;
}

TEST_F(SchemaRulesTest, ClassPropertySetIdsFollowTheEngineList) {
  FakeQuery query;
  FakeEngineQuery list;
  list.ids = {FakeId(1), FakeId(2), FakeId(3)};
  query.count = 3;
  query.engine = static_cast<IKSEngineQuery*>(&list);
  object_->parentsQuery = &query;
  IUnknown* wrapper = static_cast<IPersistKSObject*>(wrapper_);
  CKSError error;
  std::vector<GUID> ids;
  EXPECT_EQ(KsGetClassPropertySetIds(error, wrapper, &ids), S_OK);
  EXPECT_EQ(ids, list.ids);
  EXPECT_EQ(query.steps, std::vector<std::string>{"related2"});

  list.failAt = 1;
  EXPECT_EQ(KsGetClassPropertySetIds(error, wrapper, &ids), E_INVALIDARG);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(list.refs, 1);
  object_->parentsQuery = nullptr;
}

TEST_F(SchemaRulesTest, RowsAreReopenedByTheirItemId) {
  FakeItem item;
  item.id = FakeId(77);
  FakeObject* reopened = new FakeObject(FakeId(77));
  section_.objectsByText[u"x"] = Unk(reopened);
  struct Case {
    const char* what;
    bool direct;
    bool hasItem;
    HRESULT hr;
  } cases[] = {
      {"wrapper row", false, true, S_OK},
      {"persistent object", true, true, S_OK},
      {"object without item", true, false, KSOM_E_OBJECTNOTLOADED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    object_->item = c.hasItem ? static_cast<IKSItem*>(&item) : nullptr;
    section_.lastOpenedId = GUID{};
    CKSError error;
    IUnknown* out = nullptr;
    HRESULT hr = c.direct ? KsReopenObjectInSectionDirect(error, Section(), Unk(object_), &out)
                          : KsReopenObjectInSection(error, Section(), static_cast<IPersistKSObject*>(wrapper_), &out);
    EXPECT_EQ(hr, c.hr);
    if (SUCCEEDED(c.hr)) {
      EXPECT_EQ(out, Unk(reopened));
      EXPECT_EQ(section_.lastOpenedId, item.id);
      out->Release();
    } else {
      EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(item.refs, 1);
  }
  object_->item = nullptr;
  section_.objectsByText.clear();
  reopened->Release();
}

TEST_F(SchemaRulesTest, JoinInternalName) {
  object_->internalName = u"Doc";
  struct Case {
    const char* what;
    std::u16string text;
    bool nullText;
    HRESULT hr;
  } cases[] = {
      {"joined", u"part", false, S_OK},
      {"longest that fits", std::u16string(509, u'a'), false, S_OK},  // 3 + 1 + 509 = 513
      {"one too long", std::u16string(510, u'a'), false, E_UNEXPECTED},
      {"null text", u"", true, E_POINTER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CKSError error;
    BSTR joined = nullptr;
    EXPECT_EQ(KsJoinInternalName(error, Unk(object_), c.nullText ? nullptr : c.text.c_str(), &joined), c.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(std::u16string(joined), u"Doc:" + c.text);
    }
    else EXPECT_EQ(joined, nullptr);
    SysFreeString(joined);
  }
}

}  // namespace
