// The environment's collections and defaults on a real vault: a collection lists the environment's children of
// its kind and asks the environment before one is removed (a refused removal keeps the row and the object), the
// getters' argument checks, and the default objects with their "none" answers.
#include "EnvironmentTestVault.h"

#include "workflow/CKSWorkflowDef.h"
#include "edm/KsEdmCodes.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsWorkflow.h>

namespace {

class EnvironmentCollections : public EnvironmentTestVault {
 protected:
  void SetUp() override {
    EnvironmentTestVault::SetUp();
    if (HasFatalFailure()) return;
    // Views call their sinks late-bound, through the object layer's type library.
    ASSERT_EQ(S_OK, KsTestRegisterTypeLibrary());
    // Workflow definitions handed out as the model's wrapper their class names.
    ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"KSWorkflowDef"), &definitionClass_)) << Text();
    OLECHAR wrapperClass[40];
    ASSERT_TRUE(StringFromGUID2(CLSID_KSWorkflowDef, wrapperClass, 40));
    ASSERT_EQ(S_OK, definitionClass_->put_ProgID(BStr(wrapperClass))) << Text();
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&CreateDefinition, IID_IUnknown, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_KSWorkflowDef, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTI_SEPARATE, &definitionCookie_));
    ComPtr<IKSMetaStore2> store;
    ASSERT_EQ(S_OK, metaStore_->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&store)));
    ComPtr<IKSPropertySet> columns;
    ASSERT_EQ(S_OK, store->AddPropertySet(BStr(u"KSWorkflowDefPropertySet"), &columns)) << Text();
  }
  void TearDown() override {
    definitionClass_.Reset();
    if (definitionCookie_) CoRevokeClassObject(definitionCookie_);
    EnvironmentTestVault::TearDown();
  }
  static HRESULT CreateDefinition(IUnknown* outer, REFIID iid, void** out) {
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<IKSWorkflowDef> made;
    HRESULT hr = edm::CKSWorkflowDef::CreateInstanceDirect(nullptr, &made);
    return FAILED(hr) ? hr : made->QueryInterface(iid, out);
  }
  ComPtr<IKSObject> NewDefinition(const char16_t* name) {
    ComPtr<IKSObject> definition = NewObject(name, definitionClass_.Get());
    if (definition) Link(root_.Get(), definition.Get(), kKsDefinitionEnvironmentLink);
    return definition;
  }
  ComPtr<IKSTableViewCollection> Definitions() {
    ComPtr<IDispatch> view;
    EXPECT_EQ(S_OK, environment_->get_WorkflowDefs(&view)) << Text();
    ComPtr<IKSTableViewCollection> collection;
    if (view) view->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&collection));
    return collection;
  }
  static LONG Count(IKSTableViewCollection* collection) {
    LONG count = -1;
    EXPECT_EQ(S_OK, collection->get_Count(&count));
    return count;
  }
  static VARIANT At(LONG position) {
    VARIANT value;
    value.vt = VT_I4;
    value.lVal = position;
    return value;
  }

  ComPtr<IKSClass> definitionClass_;
  DWORD definitionCookie_ = 0;
};

TEST_F(EnvironmentCollections, ACollectionAsksTheEnvironmentBeforeItRemovesAnObject) {
  ComPtr<IKSObject> used = NewDefinition(u"UsedFlow");
  Link(NewObject().Get(), used.Get(), kKsDocumentTypeWorkflowLinks[0]);  // a document type uses it
  ComPtr<IKSObject> unused = NewDefinition(u"FreeFlow");
  ComPtr<IKSTableViewCollection> definitions = Definitions();
  ASSERT_TRUE(definitions);
  ASSERT_EQ(2, Count(definitions.Get()));
  BStr usedId;
  ASSERT_EQ(S_OK, used->GetIDText(&usedId));
  auto rowOf = [&](bool wantUsed) {
    for (LONG row = 0; row < 2; ++row) {
      VariantValue item;
      EXPECT_EQ(S_OK, definitions->Item(At(row), item.Ptr())) << Text();
      ComPtr<IUnknown> persistent;
      EXPECT_EQ(S_OK, ::KsGetPersistentObjectOf(nullptr, item.Get().punkVal, &persistent));
      ComPtr<IKSObject> object;
      if (persistent) persistent->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object));
      BStr id;
      if (object) object->GetIDText(&id);
      if ((std::u16string(id.View()) == std::u16string(usedId.View())) == wantUsed) return row;
    }
    return LONG{-1};
  };

  // An unused one goes.
  EXPECT_EQ(S_OK, definitions->Remove(At(rowOf(false)))) << Text();
  EXPECT_EQ(1, Count(definitions.Get()));
  EXPECT_EQ(0, Parents(unused.Get(), kKsDefinitionEnvironmentLink));
  // Refused by the deletion rules: the row and the definition stay.
  EXPECT_EQ(KSOM_E_REMOVINGNOTALLOWED, definitions->Remove(At(0)));
  EXPECT_EQ(1, Count(definitions.Get()));
  EXPECT_EQ(1, Parents(used.Get(), kKsDefinitionEnvironmentLink));
}

TEST_F(EnvironmentCollections, GettersCheckTheirArgumentsAndTheBinding) {
  using Getter = HRESULT (IKSEDMEnvironment16::*)(IDispatch**);
  struct Case {
    const char* name;
    Getter getter;
    HRESULT nullOut;
  };
  const Case cases[] = {
      {"document types", &IKSEDMEnvironment16::get_DocumentTypes, E_INVALIDARG},
      {"extension mappings", &IKSEDMEnvironment16::get_ExtensionMappings, E_INVALIDARG},
      {"navigation views", &IKSEDMEnvironment16::get_NavigationViews, E_POINTER},
      {"property-definition collections", &IKSEDMEnvironment16::get_StoredPropertyDefCollections, E_INVALIDARG},
      {"work-area templates", &IKSEDMEnvironment16::get_WorkPackageTemplates, E_INVALIDARG},
      {"reference types", &IKSEDMEnvironment16::get_DocRefTypes, E_INVALIDARG},
      {"reports", &IKSEDMEnvironment16::get_Reports, E_POINTER},
      {"shared queries", &IKSEDMEnvironment16::get_GlobalSearchQueries, E_POINTER},
      {"workflow definitions", &IKSEDMEnvironment16::get_WorkflowDefs, E_POINTER},
      {"privileges", &IKSEDMEnvironment16::get_PrivilegeCollection, E_POINTER},
      {"folder types", &IKSEDMEnvironment16::get_FolderTypes, E_POINTER},
      {"project definitions", &IKSEDMEnvironment16::get_ProjectDefinitions, E_POINTER},
      {"default document type", &IKSEDMEnvironment16::get_DefaultDocumentType, E_INVALIDARG},
      {"default collection", &IKSEDMEnvironment16::get_DefaultStoredPropertyDefCollection, E_POINTER},
      {"field-path definition", &IKSEDMEnvironment16::get_FieldPathDefinition, E_INVALIDARG},
      {"definitions of every property set", &IKSEDMEnvironment16::get_PropertySetPropertyDefsTableView, E_POINTER},
      {"typed definitions", &IKSEDMEnvironment16::get_TypedPropertyDefsTableView, E_POINTER},
  };
  ComPtr<IKSEDMEnvironment16> unbound;
  ASSERT_EQ(S_OK, edm::CKSEDMEnvironment::CreateInstanceDirect(nullptr, &unbound));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.nullOut, (environment_.Get()->*c.getter)(nullptr));
    IDispatch* poisoned = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(KSEDM_E_ENVIRONMENTNOTINITIALIZED, (unbound.Get()->*c.getter)(&poisoned));
    EXPECT_EQ(nullptr, poisoned);
  }
  // A kind whose property set the vault lacks fails with the meta store's answer.
  IDispatch* poisoned = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_TRUE(FAILED(environment_->get_Reports(&poisoned)));
  EXPECT_EQ(nullptr, poisoned);
}

TEST_F(EnvironmentCollections, DefaultsAreSingleChildrenWithTheirNoneAnswers) {
  ComPtr<IDispatch> found;
  EXPECT_EQ(KSEDM_E_NODEFAULTDOCTYPE, environment_->get_DefaultDocumentType(&found));
  EXPECT_EQ(KSEDM_E_NODEFAULTSPDC, environment_->get_DefaultStoredPropertyDefCollection(&found));
  EXPECT_EQ(E_INVALIDARG, environment_->putref_DefaultDocumentType(nullptr));
  // No field-path definition is no error, and leaves none behind.
  SetErrorInfo(0, nullptr);
  IDispatch* poisoned = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(S_OK, environment_->get_FieldPathDefinition2(&poisoned)) << Text();
  EXPECT_EQ(nullptr, poisoned);
  ComPtr<IErrorInfo> info;
  EXPECT_NE(S_OK, GetErrorInfo(0, &info));

  // A default is replaced, never added to: the environment holds one child over the link.
  ComPtr<IKSObject> first = NewDefinition(u"First");
  ComPtr<IKSObject> second = NewDefinition(u"Second");
  ComPtr<IDispatch> firstModel, secondModel;
  ASSERT_EQ(S_OK, first->GetTypedObject(&firstModel)) << Text();
  ASSERT_EQ(S_OK, second->GetTypedObject(&secondModel)) << Text();
  ASSERT_EQ(S_OK, environment_->putref_DefaultStoredPropertyDefCollection(firstModel.Get())) << Text();
  ASSERT_EQ(S_OK, environment_->putref_DefaultStoredPropertyDefCollection(secondModel.Get())) << Text();
  EXPECT_EQ(0, Parents(first.Get(), kKsDefaultPropertyDefCollectionLink));
  EXPECT_EQ(1, Parents(second.Get(), kKsDefaultPropertyDefCollectionLink));
  // The default is now in use: the collections' rules keep it.
  VariantValue item = ItemOf(second.Get());
  VARIANT_BOOL allowed = VARIANT_TRUE;
  EXPECT_EQ(KSEDM_E_SPDCINUSE, Host()->BeforeRemove(1, item.Ptr(), &allowed));
  // Null takes the default away.
  ASSERT_EQ(S_OK, environment_->putref_DefaultStoredPropertyDefCollection(nullptr)) << Text();
  EXPECT_EQ(0, Parents(second.Get(), kKsDefaultPropertyDefCollectionLink));
  EXPECT_EQ(KSEDM_E_NODEFAULTSPDC, environment_->get_DefaultStoredPropertyDefCollection(&found));

  ASSERT_EQ(S_OK, environment_->putref_DefaultDocumentType(firstModel.Get())) << Text();
  EXPECT_EQ(1, Parents(first.Get(), kKsDefaultDocumentTypeLink));
}

// A document type's class with a property set of two definitions: the view lists the two with the columns of the
// property definitions; a class no document type names adds nothing.
TEST_F(EnvironmentCollections, PropertyDefinitionViewsListTheTypesDefinitionsWithTheirColumns) {
  auto addSet = [&](const char16_t* name, ComPtr<IKSObject>& cls, std::initializer_list<const char16_t*> defs) {
    ComPtr<IKSMetaStore2> store;
    ASSERT_EQ(S_OK, metaStore_->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&store)));
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, store->AddPropertySet(BStr(name), &set)) << Text();
    for (const char16_t* def : defs) {
      ComPtr<DKSPropertyDef2> made;
      ASSERT_EQ(S_OK, set->CreatePropertyDef(BStr(def), 1, &made)) << Text();
    }
    ComPtr<IUnknown> persistent;
    ASSERT_EQ(S_OK, ::KsGetPersistentObjectOf(nullptr, set.Get(), &persistent));
    ComPtr<IKSObject> setObject;
    ASSERT_EQ(S_OK, persistent->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&setObject)));
    Link(cls.Get(), setObject.Get(), kKsClassPropertySetLink);
  };
  ComPtr<IKSObject> type = NewObject(u"ViewType");
  Link(root_.Get(), type.Get(), kKsDocumentTypesLink);
  ComPtr<IKSObject> typeClass = NewClass(u"ViewTypeClass");
  Link(type.Get(), typeClass.Get(), kKsDocumentClassLink);
  ASSERT_NO_FATAL_FAILURE(addSet(u"ViewTypeSet", typeClass, {u"Budget", u"Owner"}));
  ComPtr<IKSObject> strayClass = NewClass(u"StrayClass");
  ASSERT_NO_FATAL_FAILURE(addSet(u"StraySet", strayClass, {u"Stray"}));

  ComPtr<IDispatch> view;
  ASSERT_EQ(S_OK, environment_->get_DocumentTypePropertyDefsTableView(&view)) << Text();
  ComPtr<IKSTableViewROCollection> rows;
  ASSERT_EQ(S_OK, view->QueryInterface(IID_IKSTableViewROCollection, reinterpret_cast<void**>(&rows)));
  LONG count = -1;
  ASSERT_EQ(S_OK, rows->get_Count(&count));
  EXPECT_EQ(2, count);
  ComPtr<IKSTableView> table;
  ASSERT_EQ(S_OK, view->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&table)));
  LONG columns = 0;
  ASSERT_EQ(S_OK, table->get_ColumnCount(&columns));
  EXPECT_GT(columns, 0);
  EXPECT_EQ(E_POINTER, environment_->get_DocumentTypePropertyDefsTableView(nullptr));
  // The folder view has the basic folder class only here; this vault has none, which its meta store reports.
  IDispatch* poisoned = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_TRUE(FAILED(environment_->get_FolderTypePropertyDefsTableView(&poisoned)));
  EXPECT_EQ(nullptr, poisoned);
}

// The names are the environment object's; the switches and views are the meta store's, read and written through.
TEST_F(EnvironmentCollections, NamesAndSwitchesAreTheVaultsOwn) {
  BStr name, expected;
  ASSERT_EQ(S_OK, environment_->get_Name(&name)) << Text();
  ASSERT_EQ(S_OK, root_->GetInternalName(&expected));
  EXPECT_EQ(std::u16string(expected.View()), std::u16string(name.View()));
  EXPECT_EQ(E_POINTER, environment_->get_DisplayName(nullptr));

  ComPtr<IKSMetaStore2> store;
  ASSERT_EQ(S_OK, metaStore_->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&store)));
  for (VARIANT_BOOL value : {VARIANT_TRUE, VARIANT_FALSE}) {
    ASSERT_EQ(S_OK, environment_->put_UseRoleBasedSecurity(value)) << Text();
    VARIANT_BOOL seen = 7, own = 7;
    ASSERT_EQ(S_OK, environment_->get_UseRoleBasedSecurity(&seen));
    ASSERT_EQ(S_OK, store->get_UseRoleBasedSecurity(&own));
    EXPECT_EQ(value, seen);
    EXPECT_EQ(value, own);
  }
  ComPtr<IDispatch> lists;
  EXPECT_EQ(S_OK, environment_->get_LookupLists(&lists)) << Text();
  EXPECT_TRUE(lists);
  EXPECT_EQ(E_INVALIDARG, environment_->get_PropertySets(nullptr));
  ComPtr<IKSEDMEnvironment16> unbound;
  ASSERT_EQ(S_OK, edm::CKSEDMEnvironment::CreateInstanceDirect(nullptr, &unbound));
  VARIANT_BOOL use = VARIANT_TRUE;
  EXPECT_EQ(KSEDM_E_ENVIRONMENTNOTINITIALIZED, unbound->get_UseVisibilityFilter(&use));
  EXPECT_EQ(VARIANT_FALSE, use);
}

}  // namespace
