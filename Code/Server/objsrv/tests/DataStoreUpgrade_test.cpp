// The upgrade of a data store from an older data version: a store made now is given the state an older
// version left (no active enclosure values, the former path of the parent-context definition, behaviours marked
// registered, the older version number) and upgraded; each version runs the steps from its own on.
#include "KsDataStoreLayout.h"
#include "KsDataStoreRegistry.h"
#include "KsModelIds.h"
#include "ObjectModelTestSupport.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomRoleSecurity.h>

#include <Base/Guid.h>
#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <ComRuntime/Activation.h>
#include <Registry/Registry.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr OLECHAR kActiveEnclosure[] = u"__ACTIVE_ENCLOSURE";
constexpr OLECHAR kParentContextPath[] = u"*X04750722ED4F11D0B37E000000000000%";
constexpr OLECHAR kFormerParentContextPath[] =
    u"*X04750722ED4F11D0B37E000000000000%;*X04750721ED4F11D0B37E000000000000%";
constexpr OLECHAR kBehavior[] = u"Upgrade.Behavior";
constexpr CLSID kBehaviorClass = {0x5E1A1000, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x77}};

// A behaviour of the vault: registering it only succeeds.
struct Behaviour : CvObjectRoot, IKSRegisterBehavior {
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntryAs<Behaviour, IKSRegisterBehavior>(IID_IKSRegisterBehavior),
                                             CvEntryAs<Behaviour, IKSRegisterBehavior>(IID_IDispatch),
                                             CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT RegisterSystemBehaviors(IDispatch* section) override { return section ? S_OK : E_INVALIDARG; }
  static HRESULT Make(IUnknown*, REFIID iid, void** out) {
    auto* behaviour = new Behaviour();
    behaviour->AddRef();
    const HRESULT hr = behaviour->QueryInterface(iid, out);
    behaviour->Release();
    return hr;
  }
};

class DataStoreUpgrade : public ObjectModelTest {
 protected:
  // Main's vault: the root, an enclosure folder below it and a folder inside that (over the folder link, which
  // is the folder class's enclosure link role); a behaviour that registers.
  void SetUp() override {
    ObjectModelTest::SetUp();
    if (HasFatalFailure()) return;
    IUnknown* factory = nullptr;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&Behaviour::Make, IID_IUnknown, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(kBehaviorClass, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &behaviourCookie_));
    factory->Release();
    KsTestWriteString(HKEY_CLASSES_ROOT, std::u16string(kBehavior) + u"\\CLSID", nullptr,
                      CvGuidToString(kBehaviorClass));
    auto secured = As<IKSRoleBasedSecuredClass>(folderClass_.Get(), IID_IKSRoleBasedSecuredClass);
    ASSERT_EQ(S_OK, secured->put_EnclosureLinkRole(BStr(u"{C4800880-716F-11D1-B47B-000000000000}"))) << Text();
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    ComPtr<IKSObject> enclosure = NewFolder(u"Enclosure");
    ComPtr<IKSObject> inner = NewFolder(u"Inner");
    ASSERT_EQ(S_OK, root->AddRelation(nullptr, enclosure.Get(), kKsFolderContainmentLink, 0)) << Text();
    ASSERT_EQ(S_OK, enclosure->AddRelation(nullptr, inner.Get(), kKsFolderContainmentLink, 0)) << Text();
    BStr text;
    ASSERT_EQ(S_OK, enclosure->GetIDText(&text));
    enclosureId_ = text.View();
    ASSERT_EQ(S_OK, inner->GetID(&innerId_));
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, metaStore_->GetPropertySet(BStr(u"ContextPropertySet"), &set)) << Text();
    ComPtr<DKSPropertyDef2> definition;
    ASSERT_EQ(S_OK, set->GetPropertyDef(BStr(kParentContextPath), &definition)) << Text();
    ASSERT_EQ(S_OK, PersistentOf(definition.Get())->GetID(&definitionId_));
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    definition.Reset();
    set.Reset();
    enclosure.Reset();
    inner.Reset();
    root.Reset();
    secured.Reset();
    folderClass_.Reset();
    documentClass_.Reset();
    metaStore_.Reset();
    extended_.Reset();
    section_.Reset();
  }
  void TearDown() override {
    if (behaviourCookie_) CoRevokeClassObject(behaviourCookie_);
    ObjectModelTest::TearDown();
  }

  std::u16string Behaviors() { return KsDataStoreKeyPath(u"Main") + u"\\RegisterBehaviors"; }

  // The state an older version left, at data version `version`: Inner without its active enclosure, the
  // parent-context definition under its former path, the behaviour marked registered.
  void MakeOld(LONG version) {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSObject> inner;
    ASSERT_EQ(S_OK, section->OpenObject(innerId_, &inner)) << Text();
    ASSERT_EQ(S_OK, As<IKSExtendedObject>(inner.Get(), IID_IKSExtendedObject)
                        ->DeleteAttribute(1, 0, BStr(kActiveEnclosure)))
        << Text();
    ComPtr<IKSObject> definition;
    ASSERT_EQ(S_OK, section->OpenObject(definitionId_, &definition)) << Text();
    auto object = As<IInternalKSObject2>(definition.Get(), IID_IInternalKSObject2);
    LONG locked = 0;
    ASSERT_EQ(S_OK, object->IsLocked(&locked, 0, 0));
    if (locked) {
      ASSERT_EQ(S_OK, object->Unlock(0, 0, 0)) << Text();
    }
    ASSERT_EQ(S_OK, object->PutInternalName(BStr(kFormerParentContextPath))) << Text();
    if (locked) {
      ASSERT_EQ(S_OK, object->Lock(0, 0, 0)) << Text();
    }
    ASSERT_EQ(S_OK, section->Commit()) << Text();
    KsTestWriteString(HKEY_LOCAL_MACHINE, Behaviors(), kBehavior, u":IsRegistered");
    ASSERT_EQ(S_OK, store_->PutDataVersion(kKsObjectLayerComponent, version)) << Text();
  }

  LONG Version() {
    LONG version = 0;
    EXPECT_EQ(S_OK, store_->GetDataVersion(kKsObjectLayerComponent, &version)) << Text();
    return version;
  }

  std::u16string BehaviorMark() {
    OLECHAR data[256] = {};
    DWORD size = sizeof data - sizeof(OLECHAR);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Behaviors().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    RegQueryValueExW(key, kBehavior, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return data;
  }

  // What the vault holds after the upgrade: Inner's active enclosure and the parent-context definition's path
  // (read at the layer's version, which an upgrade that was refused does not have).
  void ReadVault(VariantValue& active, std::u16string& path) {
    ASSERT_EQ(S_OK, store_->PutDataVersion(kKsObjectLayerComponent, kLayerDataVersion));
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSObject> inner;
    ASSERT_EQ(S_OK, section->OpenObject(innerId_, &inner)) << Text();
    ASSERT_EQ(S_OK, As<IKSExtendedObject>(inner.Get(), IID_IKSExtendedObject)
                        ->GetAttribute(BStr(kActiveEnclosure), active.Ptr()))
        << Text();
    ComPtr<IKSObject> definition;
    ASSERT_EQ(S_OK, section->OpenObject(definitionId_, &definition)) << Text();
    BStr name;
    ASSERT_EQ(S_OK, As<IInternalKSObject2>(definition.Get(), IID_IInternalKSObject2)->GetInternalName(&name));
    path = name.View();
    // The set finds the definition by that path too: it is the only one bearing it.
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, metaStore->GetPropertySet(BStr(u"ContextPropertySet"), &set)) << Text();
    ComPtr<DKSPropertyDef2> named;
    ASSERT_EQ(S_OK, set->GetPropertyDef(BStr(path), &named)) << Text();
    GUID namedId{};
    ASSERT_EQ(S_OK, PersistentOf(named.Get())->GetID(&namedId));
    EXPECT_EQ(definitionId_, namedId);
    section->Abort();
  }

  ComPtr<IKSDataStore4> Upgrader() {
    ComPtr<IKSDataStore4> upgrade;
    EXPECT_EQ(S_OK, store_->QueryInterface(IID_IKSDataStore4, reinterpret_cast<void**>(&upgrade)));
    return upgrade;
  }

  DWORD behaviourCookie_ = 0;
  GUID innerId_{};
  GUID definitionId_{};
  std::u16string enclosureId_;
};

struct UpgradeCase {
  LONG from;
  HRESULT result;
  bool enclosureWritten;   // the active enclosure step ran (up to version 33)
  bool registrationReset;  // behaviours register again (up to version 37)
};

class DataStoreUpgradeFrom : public DataStoreUpgrade, public testing::WithParamInterface<UpgradeCase> {};

// Each older version runs the steps from its own on: the active enclosure values up to version 33, the
// parent-context definition's path up to 38, the behaviour marks up to 37; versions the upgrade does not know
// keep their number and their data.
TEST_P(DataStoreUpgradeFrom, RunsTheStepsFromItsVersionOn) {
  const UpgradeCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(MakeOld(c.from));
  EXPECT_EQ(c.result, Upgrader()->Upgrade()) << Text();
  const bool upgraded = c.result == S_OK;
  EXPECT_EQ(upgraded ? kLayerDataVersion : c.from, Version());
  EXPECT_EQ(c.registrationReset ? u":IsNotYetRegistered" : u":IsRegistered", BehaviorMark());
  VariantValue active;
  std::u16string path;
  ASSERT_NO_FATAL_FAILURE(ReadVault(active, path));
  if (c.enclosureWritten) {
    ASSERT_EQ(VT_BSTR, active.Type());
    EXPECT_EQ(enclosureId_, std::u16string(active.Get().bstrVal));
  } else {
    EXPECT_EQ(VT_NULL, active.Type());
  }
  EXPECT_EQ(upgraded ? kParentContextPath : kFormerParentContextPath, path);
}

INSTANTIATE_TEST_SUITE_P(Versions, DataStoreUpgradeFrom,
                         testing::Values(UpgradeCase{20, KSOM_E_INCORRECTDATAVERSION, false, false},
                                         UpgradeCase{21, S_OK, true, true}, UpgradeCase{22, S_OK, true, true},
                                         UpgradeCase{28, S_OK, true, true},
                                         UpgradeCase{29, KSOM_E_INCORRECTDATAVERSION, false, false},
                                         UpgradeCase{30, S_OK, true, true}, UpgradeCase{33, S_OK, true, true},
                                         UpgradeCase{34, S_OK, false, true}, UpgradeCase{37, S_OK, false, true},
                                         UpgradeCase{38, S_OK, false, false},
                                         UpgradeCase{40, KSOM_E_INCORRECTDATAVERSION, false, false}),
                         [](const testing::TestParamInfo<UpgradeCase>& info) {
                           return "From" + std::to_string(info.param.from);
                         });

// A step that fails leaves the store at its former version, and the upgrade runs again from there once the
// cause is gone.
TEST_F(DataStoreUpgrade, AFailedStepLeavesTheFormerVersion) {
  ASSERT_NO_FATAL_FAILURE(MakeOld(31));
  KsDeleteRegistryTree(Behaviors());  // the behaviour marks cannot be reset
  EXPECT_EQ(KSOM_E_CANNOT_WRITE_KEY, Upgrader()->Upgrade());
  EXPECT_EQ(31, Version());

  KsTestWriteString(HKEY_LOCAL_MACHINE, Behaviors(), kBehavior, u":IsRegistered");
  ASSERT_EQ(S_OK, Upgrader()->Upgrade()) << Text();
  EXPECT_EQ(kLayerDataVersion, Version());
  VariantValue active;
  std::u16string path;
  ASSERT_NO_FATAL_FAILURE(ReadVault(active, path));
  ASSERT_EQ(VT_BSTR, active.Type());
  EXPECT_EQ(enclosureId_, std::u16string(active.Get().bstrVal));
  EXPECT_EQ(kParentContextPath, path);
}

// The links of one object over role, seen from the object (children) and from each child (parents): the two
// ends' records, with the dates they were made.
std::vector<std::tuple<GUID, GUID, DATE>> LinksFromBothEnds(IKSSection* section, IKSObject* parent, REFGUID role) {
  std::vector<std::tuple<GUID, GUID, DATE>> seen;
  ComPtr<IEnumKSLINK> children;
  EXPECT_EQ(S_OK, parent->EnumChildren(role, &children));
  KSLINK link{};
  ULONG got = 0;
  while (children && children->Next(1, &link, &got) == S_OK && got == 1) {
    seen.emplace_back(link.parentId, link.childId, link.created);
    ComPtr<IKSObject> child;
    EXPECT_EQ(S_OK, section->OpenObject(link.childId, &child));
    ComPtr<IEnumKSLINK> parents;
    if (child) { EXPECT_EQ(S_OK, child->EnumParents(role, &parents)); }
    KSLINK back{};
    while (parents && parents->Next(1, &back, &got) == S_OK && got == 1) {
      seen.emplace_back(back.parentId, back.childId, back.created);
    }
  }
  return seen;
}

// The repair step of data of version 22 has nothing to rewrite here: a link is one record that both its ends
// read. An upgrade from 22 leaves the links of the COM references' property definitions as they were, from both
// ends and with their creation dates (a rewrite would have made them anew).
TEST_F(DataStoreUpgrade, FromVersion22TheComReferenceDefinitionsKeepTheirLinks) {
  const GUID kSetDefinitionLink = kKsPropertySetDefinitionLink;
  const auto links = [&] {
    std::vector<std::tuple<GUID, GUID, DATE>> seen;
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSPropertySet> set;
    EXPECT_EQ(S_OK, metaStore->GetPropertySet(BStr(u"ComRefPropertySet"), &set)) << Text();
    if (set) seen = LinksFromBothEnds(section.Get(), PersistentOf(set.Get()).Get(), kSetDefinitionLink);
    section->Abort();
    return seen;
  };
  const std::vector<std::tuple<GUID, GUID, DATE>> before = links();
  ASSERT_EQ(10u, before.size());  // five definitions, each seen from the set and from itself
  ASSERT_NO_FATAL_FAILURE(MakeOld(22));
  ASSERT_EQ(S_OK, Upgrader()->Upgrade()) << Text();
  EXPECT_EQ(before, links());
}

}  // namespace
