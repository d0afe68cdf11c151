// The meta-object base: its class ID, the one child-view table, rights as attributes with the change-right check,
// and the lookups of linked schema objects by name with the caller's not-found code.
#include "CKSMetaObject.h"
#include "CKSRBSDefinition.h"
#include "KsModelIds.h"
#include "KsPropertyNameIds.h"
#include "ObjsrvTestSupport.h"
#include "SchemaFakes.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>

#include <gtest/gtest.h>

namespace {

constexpr GUID kMetaClass = {0x67CB6C89, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

class Wrapper final : public CKSMetaObject {
 public:
  Wrapper() : CKSMetaObject(IDS_PN_COMMONPROPERTYSET, nullptr, kMetaClass) {}
};

class MetaObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    object_ = new FakeObject(FakeId(42));
    object_->section = static_cast<IKSInternalSection*>(&section_);
    storeObject_ = new FakeObject(FakeId(43));
    storeObject_->section = static_cast<IKSInternalSection*>(&section_);
    metaStore_.persistent = static_cast<IInternalKSObject2*>(storeObject_);
    // The meta store is also the vault's security definition, whose change right guards assignments.
    definition_.Attach(new CKSRBSDefinition(nullptr, kMetaClass));
    ASSERT_EQ(definition_->InitializeObject(nullptr, static_cast<IInternalKSObject2*>(storeObject_)), S_OK);
    metaStore_.definition = static_cast<IKSExtendedRoleBasedSecurityDefinition*>(definition_.Get());
    section_.metaStore = static_cast<IKSMetaStore*>(&metaStore_);
    wrapper_ = new Wrapper();
  }
  void TearDown() override {
    definition_.Reset();
    wrapper_->Release();
    object_->Release();
    storeObject_->Release();
  }
  void Bind() { ASSERT_EQ(wrapper_->InitPersist(nullptr, static_cast<IInternalKSObject2*>(object_)), S_OK); }

  CvTempStateRoot root_;
  FakeSection section_;
  FakeMetaStore metaStore_;
  ComPtr<CKSRBSDefinition> definition_;
  FakeObject* object_ = nullptr;
  FakeObject* storeObject_ = nullptr;
  Wrapper* wrapper_ = nullptr;
};

TEST_F(MetaObjectTest, ClassIdNeedsBindingAndKeepsTheExtendedSection) {
  BStr text;
  EXPECT_EQ(wrapper_->GetClassID(nullptr), E_INVALIDARG);
  EXPECT_EQ(wrapper_->GetClassID(&text), E_FAIL);
  EXPECT_EQ(wrapper_->ExtendedSection(), nullptr);
  Bind();
  ASSERT_EQ(wrapper_->GetClassID(&text), S_OK);
  EXPECT_EQ(text.View(), u"{67CB6C89-B4AD-11D0-A75C-002018345407}");
  EXPECT_EQ(wrapper_->ExtendedSection(), static_cast<IKSExtendedSection*>(&section_));
}

TEST_F(MetaObjectTest, SecondTableIsRefusedAndTheFirstStays) {
  const KsChildViewEntry entries[] = {{0, &kKsClassLogicExtensionLink, nullptr, &IID_IUnknown, 0},
                                      {1, &kKsClassLogicExtensionLink, nullptr, &IID_IUnknown, 0}};
  IUnknown* view = nullptr;
  EXPECT_EQ(wrapper_->GetChildView(KSOM_E_CANNOTLOADPRIVILEGESCOLLECTION, 0, &view), E_UNEXPECTED);
  ASSERT_EQ(wrapper_->SetExtensionTable(2, entries), S_OK);
  EXPECT_EQ(wrapper_->SetExtensionTable(1, entries), E_UNEXPECTED);
  EXPECT_EQ(wrapper_->ExtensionTableCount(), 2);
  // The fake object serves no children table: the caller's cannot-load code, with nothing handed out.
  Bind();
  EXPECT_EQ(wrapper_->GetChildView(KSOM_E_CANNOTLOADPRIVILEGESCOLLECTION, ~1, &view),
            KSOM_E_CANNOTLOADPRIVILEGESCOLLECTION);
  EXPECT_EQ(view, nullptr);
}

TEST_F(MetaObjectTest, RightsAreStoredAsAttributesAndReadBack) {
  Bind();
  storeObject_->attributes[kKsChangeRightName] = FakeValue::Null();  // no privilege guards the assignments
  ASSERT_EQ(wrapper_->SetRightPrivilegeName(u"_CAN_VIEW", nullptr), S_OK);
  ASSERT_EQ(object_->writes.size(), 1u);
  EXPECT_EQ(object_->writes[0].local, 1);
  EXPECT_EQ(object_->writes[0].elementType, 0);
  EXPECT_EQ(object_->attributes[u"_CAN_VIEW"].v.vt, VT_NULL);

  IUnknown* privilege = reinterpret_cast<IUnknown*>(1);
  BStr name;
  EXPECT_EQ(wrapper_->GetRightPrivilege(u"_CAN_VIEW", &privilege, nullptr), S_OK);
  EXPECT_EQ(privilege, nullptr);
  EXPECT_EQ(wrapper_->GetRightPrivilege(u"_CAN_VIEW", nullptr, &name), KSOM_E_PRIVILEGENOTFOUND);

  ASSERT_EQ(wrapper_->SetRightPrivilegeName(u"_CAN_VIEW", u"Readers"), S_OK);
  ASSERT_EQ(wrapper_->GetRightPrivilege(u"_CAN_VIEW", nullptr, &name), S_OK);
  EXPECT_EQ(name.View(), u"Readers");

  object_->attributes[u"_CAN_EDIT"] = FakeValue::Long(3);
  EXPECT_EQ(wrapper_->GetRightPrivilege(u"_CAN_EDIT", nullptr, &name), E_UNEXPECTED);
}

TEST_F(MetaObjectTest, ChangeRightGuardsAssignments) {
  Bind();
  storeObject_->attributes[kKsChangeRightName] = FakeValue::Text(u"SecurityAdmins");
  object_->privilegeGranted = VARIANT_FALSE;
  EXPECT_EQ(wrapper_->SetRightPrivilegeName(u"_CAN_VIEW", u"Readers"), E_ACCESSDENIED);
  EXPECT_EQ(object_->lastPrivilege, u"SecurityAdmins");
  EXPECT_TRUE(object_->writes.empty());

  object_->privilegeGranted = VARIANT_TRUE;
  EXPECT_EQ(wrapper_->SetRightPrivilegeName(u"_CAN_VIEW", u"Readers"), S_OK);
}

TEST_F(MetaObjectTest, ChildByNameGivesTheCallersCode) {
  Bind();
  IUnknown* found = nullptr;
  EXPECT_EQ(wrapper_->GetChildByName(KSOM_E_PRIVILEGENOTFOUND, kKsClassLogicExtensionLink, nullptr, IID_IUnknown,
                                     reinterpret_cast<void**>(&found)),
            E_INVALIDARG);
  EXPECT_EQ(wrapper_->GetChildByName(KSOM_E_PRIVILEGENOTFOUND, kKsClassLogicExtensionLink, u"Readers", IID_IUnknown,
                                     reinterpret_cast<void**>(&found)),
            KSOM_E_PRIVILEGENOTFOUND);
  EXPECT_EQ(found, nullptr);

  auto* child = new FakeObject(FakeId(7));
  FakeMetaStore typed;  // any wrapper: the test asks it for IKSMetaStore
  child->typedObject = static_cast<IKSMetaStore*>(&typed);
  object_->children[u"Readers"] = static_cast<IInternalKSObject2*>(child);
  ASSERT_EQ(wrapper_->GetChildByName(KSOM_E_PRIVILEGENOTFOUND, kKsClassLogicExtensionLink, u"Readers", IID_IKSMetaStore,
                                     reinterpret_cast<void**>(&found)),
            S_OK);
  EXPECT_EQ(found, static_cast<IKSMetaStore*>(&typed));
  found->Release();
  child->Release();
}

TEST_F(MetaObjectTest, ChangeRightNameJoinsSetAndProperty) {
  BStr name;
  ASSERT_EQ(wrapper_->BuildChangeRightName(u"Documents.Title", &name), S_OK);
  EXPECT_EQ(name.View(), u"_CAN_CHANGE_Documents.Title");
  // A name beyond the right's room is refused, not cut.
  std::u16string longName(300, u'a');
  EXPECT_EQ(wrapper_->BuildChangeRightName(longName.c_str(), &name), E_INVALIDARG);
}

// A section whose root object leads to the root context object.
class RootSection final : public IKSInternalSectionNotImpl {
 public:
  // What the caller may do with the vault: not its administrator, an editor of its configuration's descriptor.
  LONG vaultRights = kKsConfigurationEditor;
  HRESULT GetVaultRights(LONG* rights) override {
    *rights = vaultRights;
    return S_OK;
  }
  IUnknown* root = nullptr;  // not counted
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSInternalSection && iid != IID_IKSCooperatingSection &&
        iid != IID_IKSExtendedSection && iid != IID_IKSSection) {
      return E_NOINTERFACE;
    }
    *out = static_cast<IKSInternalSection*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT get_RootObject(IKSObject** out) override { return FakeHandAs(root, IID_IKSObject, out); }
};

TEST_F(MetaObjectTest, ConfigurationChangeIsAskedOfTheRootContext) {
  static RootSection section;  // outlives the wrapper, which keeps it until the fixture ends
  auto* root = new FakeObject(FakeId(1));
  auto* context = new FakeObject(FakeId(2));
  root->uniqueChild = static_cast<IInternalKSObject2*>(context);
  section.root = static_cast<IInternalKSObject2*>(root);
  object_->section = static_cast<IKSInternalSection*>(&section);
  Bind();
  for (VARIANT_BOOL granted : {VARIANT_TRUE, VARIANT_FALSE}) {
    context->privilegeGranted = granted;
    EXPECT_EQ(wrapper_->CheckConfigurationChange(), granted ? S_OK : E_ACCESSDENIED);
    EXPECT_EQ(context->lastPrivilege, u"_CONFIGURATION_CHANGE");
    EXPECT_EQ(context->lastContextType, VT_NULL);
  }
  // The privilege alone is not enough without the edit right under the configuration's descriptor; the vault's
  // administrators need neither.
  context->privilegeGranted = VARIANT_TRUE;
  section.vaultRights = 0;
  EXPECT_EQ(wrapper_->CheckConfigurationChange(), E_ACCESSDENIED);
  context->privilegeGranted = VARIANT_FALSE;
  section.vaultRights = kKsVaultAdministrator;
  EXPECT_EQ(wrapper_->CheckConfigurationChange(), S_OK);
  section.vaultRights = kKsConfigurationEditor;
  // No root context below the root: the root's failure is taken over.
  root->uniqueChild = nullptr;
  EXPECT_EQ(wrapper_->CheckConfigurationChange(), KSOM_E_OBJECTNOTFOUND);
  root->Release();
  context->Release();
}

}  // namespace
