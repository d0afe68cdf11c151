// The rule of the area a section works in for documents placed in a folder: in the main area the vault's switch,
// in a work area its current state's switch refuses new documents, copies and moves made there directly; a work
// area in an end state takes no new or copied documents (a move only relinks one that exists); folders are not
// documents and are made anywhere. With role-based and document-type security, placing a document needs its type's
// creation privilege on the work area, or in the main area on the target folder. A new document asked to start changed starts as a quick change where the
// context it is made in works in isolation, whichever call makes it.
#include "VersionableTestModel.h"

#include "EdmAccountsTest.h"
#include "EdmTestClassObjects.h"

#include "document/CKSDocument.h"
#include "repository/CKSDocumentRepository.h"
#include "doctype/CKSDocumentType.h"
#include "folder/CKSFolder.h"
#include "worktemplate/CKSWorkPackageState.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"

#include <objsrv/KsomRoleSecurity.h>
#include <vaultsvc/KsDocument.h>
#include <vaultsvc/KsDocumentWorkflow.h>
#include <vaultsvc/KsFolder.h>

#include <functional>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

class FSObjectWorkAreaRule : public VersionableTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VersionableTest::SetUp());
    // The object layer hands out stored folders, documents and types as the vault server's wrappers.
    ASSERT_NO_FATAL_FAILURE(Register(kKsFolderClassId, &edm::CKSFolder::CreateClassInstance));
    ASSERT_NO_FATAL_FAILURE(Register(kKsDocumentClassId, &edm::CKSDocument::CreateClassInstance));
    ASSERT_NO_FATAL_FAILURE(Register(kKsDocumentTypeClassId, &edm::CKSDocumentType::CreateClassInstance));
    ComPtr<IKSSection> root = SectionIn(GUID{}, false);
    ComPtr<IKSObject> vaultRoot, vaultFolder, a, b, spec, type, state, design;
    ASSERT_EQ(S_OK, root->get_RootObject(&vaultRoot)) << Text();
    vaultFolder = NewOf(root.Get(), u"KSFolder", u"Vault");
    ASSERT_EQ(S_OK, vaultRoot->AddRelation(nullptr, vaultFolder.Get(), kKsRootFolderLink, 0)) << Text();
    a = NewOf(root.Get(), u"KSFolder", u"A");
    b = NewOf(root.Get(), u"KSFolder", u"B");
    for (IKSObject* folder : {a.Get(), b.Get()}) {
      ASSERT_EQ(S_OK, vaultFolder->AddRelation(nullptr, folder, kKsFolderContainmentLink, 1)) << Text();
    }
    spec = NewOf(root.Get(), u"KSDocument", u"Spec");
    ASSERT_EQ(S_OK, a->AddRelation(nullptr, spec.Get(), kKsDocumentContainmentLink, 1)) << Text();
    {
      // Released, as the workflow writes it: a copy starts from a document in its workflow.
      ComPtr<IKSExtendedObject> values;
      ASSERT_EQ(S_OK, spec->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&values)));
      ASSERT_EQ(S_OK, values->SetAttribute(0, 4, BStr(u"KSDocumentWorkFlowPropertySet._STATUS").Get(),
                                           VariantValue(static_cast<LONG>(1)).Get()))
          << Text();
      BStr user;
      ASSERT_EQ(S_OK, root->get_User(&user)) << Text();
      ASSERT_EQ(S_OK, values->SetAttribute(0, 2, BStr(u"KSDocumentWorkFlowPropertySet._TODOPERSON").Get(),
                                           VariantValue(user.Get()).Get()))
          << Text();
    }
    // A document type: an object of the type class with the document class linked under it.
    type = NewOf(root.Get(), u"KSDocumentType", u"Drawing");
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, root->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> documentClass;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument").Get(), &documentClass)) << Text();
    ComPtr<IUnknown> classObject;
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, documentClass.Get(), &classObject));
    ComPtr<IKSObject> classFace;
    ASSERT_EQ(S_OK, classObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&classFace)));
    ASSERT_EQ(S_OK, type->AddRelation(nullptr, classFace.Get(), kKsDocumentClassLink, 1)) << Text();
    // "Design" is in a state of its own.
    state = NewOf(root.Get(), u"KSWorkPackageState", nullptr);
    ASSERT_EQ(S_OK, root->OpenObject(designId_, &design)) << Text();
    ASSERT_EQ(S_OK, design->AddRelation(nullptr, state.Get(), kKsLinkWorkPackageCurrentState, 0)) << Text();
    aId_ = IdOfObject(a.Get());
    bId_ = IdOfObject(b.Get());
    specId_ = IdOfObject(spec.Get());
    typeId_ = IdOfObject(type.Get());
    stateId_ = IdOfObject(state.Get());
    ASSERT_EQ(S_OK, root->Commit()) << Text();
  }
  void TearDown() override {
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    VersionableTest::TearDown();
  }
  void Register(REFCLSID clsid, CvCreateFunction create) { EdmTestServeClass(create, clsid, cookies_); }
  ComPtr<IKSObject> NewOf(IKSSection* section, const char16_t* className, const char16_t* name) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> cls;
    EXPECT_EQ(S_OK, metaStore->GetClass(BStr(className).Get(), &cls)) << Text();
    ComPtr<IUnknown> classObject;
    EXPECT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, cls.Get(), &classObject));
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, extended->CreateObjectEx(IdOfObject(classObject.Get()), 0, &object)) << Text();
    if (object && name) { EXPECT_EQ(S_OK, object->PutDisplayName(BStr(name).Get())) << Text(); }
    return object;
  }
  // The vault's switch, and the kind and switch of the state "Design" is in, committed.
  void Settle(VARIANT_BOOL vaultSwitch, LONG kind, VARIANT_BOOL stateSwitch) {
    ComPtr<IKSSection> root = SectionIn(GUID{}, false);
    ComPtr<IKSObject> vaultRoot, state;
    ASSERT_EQ(S_OK, root->get_RootObject(&vaultRoot)) << Text();
    ASSERT_EQ(S_OK, root->OpenObject(stateId_, &state)) << Text();
    CKSError creator;
    ComPtr<IKSWorkPackageState> vault, current;
    ASSERT_EQ(S_OK, edm::CKSWorkPackageState::CreateAndInitialize(creator, nullptr, vaultRoot.Get(), &vault));
    ASSERT_EQ(S_OK, edm::CKSWorkPackageState::CreateAndInitialize(creator, nullptr, state.Get(), &current));
    ASSERT_EQ(S_OK, vault->put_RequireChangeThroughSubWP(vaultSwitch)) << Text();
    ASSERT_EQ(S_OK, current->put_RequireChangeThroughSubWP(stateSwitch)) << Text();
    ComPtr<IKSExtendedObject> values;
    ASSERT_EQ(S_OK, state->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&values)));
    ASSERT_EQ(S_OK, values->SetAttribute(1, 4, BStr(u"KSWorkPackageStatePropertySet._WPSTATE").Get(),
                                         VariantValue(kind).Get()))
        << Text();
    ASSERT_EQ(S_OK, root->Commit()) << Text();
  }
  template <class T>
  static ComPtr<T> Model(IKSSection* section, const GUID& id, REFIID iid) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
    ComPtr<IDispatch> model;
    if (object) { EXPECT_EQ(S_OK, object->GetTypedObject(&model)) << Text(); }
    ComPtr<T> face;
    if (model) { EXPECT_EQ(S_OK, model->QueryInterface(iid, reinterpret_cast<void**>(&face))); }
    return face;
  }
  // What each way of placing something in folder B answers in section.
  HRESULT NewDocument(IKSSection* section) {
    ComPtr<IKSFolder> b = Model<IKSFolder>(section, bId_, IID_IKSFolder);
    ComPtr<IKSObject> type;
    EXPECT_EQ(S_OK, section->OpenObject(typeId_, &type)) << Text();
    ComPtr<IDispatch> typeFace;
    EXPECT_EQ(S_OK, type->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&typeFace)));
    ComPtr<IKSDocument> made;
    return b->NewDocument(typeFace.Get(), nullptr, &made);
  }
  HRESULT NewFolder(IKSSection* section) {
    ComPtr<IKSFolder> made;
    return Model<IKSFolder>(section, bId_, IID_IKSFolder)->NewFolder(&made);
  }
  HRESULT Move(IKSSection* section) {
    ComPtr<IDispatch> b = Model<IDispatch>(section, bId_, IID_IDispatch);
    return Model<IKSDocument>(section, specId_, IID_IKSDocument)->Move(b.Get());
  }
  HRESULT Copy(IKSSection* section) {
    ComPtr<IDispatch> b = Model<IDispatch>(section, bId_, IID_IDispatch);
    ComPtr<IKSFSObject> made;
    return Model<IKSDocument>(section, specId_, IID_IKSDocument)->Copy(b.Get(), &made);
  }

  // The isolation of the main area and of "Design", committed.
  void Isolate(VARIANT_BOOL mainArea, VARIANT_BOOL design) {
    ComPtr<IKSSection> root = SectionIn(GUID{}, false);
    ComPtr<IKSContext> top, area;
    ASSERT_EQ(S_OK, root->get_Context(&top)) << Text();
    ASSERT_EQ(S_OK, top->GetContextByID(BStr(CvGuidToString(designId_).c_str()).Get(), &area)) << Text();
    for (auto [context, mode] : {std::pair{top.Get(), mainArea}, std::pair{area.Get(), design}}) {
      ComPtr<IKSContext3> modes;
      ASSERT_EQ(S_OK, context->QueryInterface(IID_IKSContext3, reinterpret_cast<void**>(&modes)));
      ASSERT_EQ(S_OK, modes->put_WorkIsolationMode(mode)) << Text();
    }
    ASSERT_EQ(S_OK, root->Commit()) << Text();
  }
  ComPtr<IDispatch> Type(IKSSection* section) {
    ComPtr<IKSObject> type;
    EXPECT_EQ(S_OK, section->OpenObject(typeId_, &type)) << Text();
    ComPtr<IDispatch> face;
    if (type) { EXPECT_EQ(S_OK, type->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&face))); }
    return face;
  }

  std::vector<DWORD> cookies_;
  GUID aId_{}, bId_{}, specId_{}, typeId_{}, stateId_{};
};

TEST_F(FSObjectWorkAreaRule, DocumentsArePlacedOnlyWhereTheAreaTakesChangesDirectly) {
  constexpr VARIANT_BOOL on = VARIANT_TRUE, off = VARIANT_FALSE;
  constexpr LONG kActive = 2, kEnded = 3;
  constexpr HRESULT kSub = KSEDM_E_USESUBWORKPACKAGE, kInactive = KSEDM_E_WORKPACKAGENOTACTIVE;
  const struct Case {
    const char* what;
    GUID context;
    VARIANT_BOOL vaultSwitch;
    LONG kind;
    VARIANT_BOOL stateSwitch;
    HRESULT newDocument, newFolder, move, copy;
  } cases[] = {
      {"main area, the vault's switch off", GUID{}, off, kActive, on, S_OK, S_OK, S_OK, S_OK},
      {"main area, the vault's switch on", GUID{}, on, kActive, off, kSub, S_OK, kSub, kSub},
      {"work area, its state's switch off", designId_, on, kActive, off, S_OK, S_OK, S_OK, S_OK},
      {"work area, its state's switch on", designId_, off, kActive, on, kSub, S_OK, kSub, kSub},
      {"work area in an end state", designId_, off, kEnded, off, kInactive, S_OK, S_OK, kInactive},
      {"work area in an end state, its switch on", designId_, off, kEnded, on, kInactive, S_OK, kSub, kInactive},
  };
  using Operation = std::function<HRESULT(IKSSection*)>;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Settle(c.vaultSwitch, c.kind, c.stateSwitch));
    for (auto [what, operation, expected] :
         {std::tuple{"new document", Operation{[this](IKSSection* s) { return NewDocument(s); }}, c.newDocument},
          std::tuple{"new folder", Operation{[this](IKSSection* s) { return NewFolder(s); }}, c.newFolder},
          std::tuple{"move", Operation{[this](IKSSection* s) { return Move(s); }}, c.move},
          std::tuple{"copy", Operation{[this](IKSSection* s) { return Copy(s); }}, c.copy}}) {
      SCOPED_TRACE(what);
      // A user's own context in the area; nothing it does is kept.
      ComPtr<IKSSection> section = SectionIn(c.context, true);
      ASSERT_TRUE(section);
      const HRESULT hr = operation(section.Get());
      if (std::string_view(what) == "copy" && expected == S_OK) {
        // The rule lets the copy through; the bare test document then has no workflow for the copy to start in.
        EXPECT_TRUE(hr != kSub && hr != kInactive && hr != E_ACCESSDENIED) << Text();
      } else {
        EXPECT_EQ(expected, hr) << Text();
      }
      LONG filed = -1;
      ComPtr<IKSObject> b;
      ASSERT_EQ(S_OK, section->OpenObject(bId_, &b)) << Text();
      ASSERT_EQ(S_OK, b->GetChildCount(kKsDocumentContainmentLink, &filed)) << Text();
      if (FAILED(expected)) { EXPECT_EQ(0, filed) << "a refused document is not placed"; }
      ASSERT_EQ(S_OK, section->Abort()) << Text();
    }
  }
}

// Role-based security with document-type privileges, for alice: her role "Makers" holds every privilege a new
// document, a move and a copy ask for in folder B and in the work area "Design", except the creation privilege of
// the type "Drawing" until it is granted.
class FSObjectWorkAreaPrivileges : public EdmAccountsTest<FSObjectWorkAreaRule> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    ComPtr<IKSSection> root = SectionIn(GUID{}, false);
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, root->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSMetaStore2> switches;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&switches)));
    ASSERT_EQ(S_OK, switches->put_UseRoleBasedSecurity(VARIANT_TRUE)) << Text();
    ComPtr<IUnknown> storeObject;
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, metaStore.Get(), &storeObject));
    ComPtr<IKSObject> store;
    ASSERT_EQ(S_OK, storeObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&store)));
    ComPtr<IKSExtendedObject> storeValues;
    ASSERT_EQ(S_OK, storeObject->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&storeValues)));
    ASSERT_EQ(S_OK, storeValues->SetAttribute(1, 0, BStr(u"_USE_DOCUMENTTYPE_SECURITY").Get(),
                                              VariantValue(true).Get()))
        << Text();
    ComPtr<IKSObject> type, vaultRoot, vaultFolder;
    ASSERT_EQ(S_OK, root->OpenObject(typeId_, &type)) << Text();
    ASSERT_EQ(S_OK, type->PutInternalName(BStr(u"Drawing").Get())) << Text();
    ASSERT_EQ(S_OK, root->get_RootObject(&vaultRoot)) << Text();
    ASSERT_EQ(S_OK, vaultRoot->GetUniqueChild(kKsRootFolderLink, &vaultFolder)) << Text();
    // The work area's own object decides for the work area: its class is an enclosure.
    ComPtr<IKSContext> top, design;
    ASSERT_EQ(S_OK, root->get_Context(&top)) << Text();
    ASSERT_EQ(S_OK, top->GetContextByID(BStr(CvGuidToString(designId_).c_str()).Get(), &design)) << Text();
    ComPtr<IUnknown> designObject;
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, design.Get(), &designObject));
    ComPtr<IKSObject> area;
    ASSERT_EQ(S_OK, designObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&area)));
    ComPtr<IKSClass> areaClass;
    ASSERT_EQ(S_OK, area->GetClass(&areaClass)) << Text();
    ComPtr<IKSRoleBasedSecuredClass> secured;
    ASSERT_EQ(S_OK, areaClass->QueryInterface(IID_IKSRoleBasedSecuredClass, reinterpret_cast<void**>(&secured)));
    ASSERT_EQ(S_OK, secured->put_IsEnclosure(VARIANT_TRUE)) << Text();
    ComPtr<IKSRoleBasedSecurityDefinition> definition;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSRoleBasedSecurityDefinition,
                                              reinterpret_cast<void**>(&definition)));
    ComPtr<IKSPrivilege> privilege;
    ASSERT_EQ(S_OK, definition->CreatePrivilege(BStr(u"_DOCUMENT_TYPE_CREATE_Drawing").Get(),
                                                BStr(u"Create Drawing").Get(), &privilege))
        << Text();
    ComPtr<IKSUserRole> role;
    ASSERT_EQ(S_OK, definition->CreateUserRole(BStr(u"Makers").Get(), BStr(u"Makers").Get(), &role)) << Text();
    ComPtr<IUnknown> roleObject;
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, role.Get(), &roleObject));
    ComPtr<IKSObject> makers;
    ASSERT_EQ(S_OK, roleObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&makers)));
    for (const char16_t* name : {u"_ENCLOSURE_LISTCONTENT", u"_DOCUMENT_CREATE", u"_DOCUMENT_MOVE", u"_DOCUMENT_COPY",
                                 u"_FOLDER_CREATE"}) {
      ComPtr<IKSObject> granted;
      ASSERT_EQ(S_OK, store->FindChildByInternalName(kKsPrivilegesLink, BStr(name).Get(), &granted)) << Text();
      ASSERT_EQ(S_OK, makers->AddRelation(nullptr, granted.Get(), kKsRoleGrantLink, 0)) << Text();
    }
    ComPtr<IKSSection> alices = SectionOf(kTestAlice);
    ASSERT_TRUE(alices);
    BStr alice;
    ASSERT_EQ(S_OK, alices->get_User(&alice)) << Text();
    alices.Reset();
    ComPtr<IDispatch> roleFace;
    ASSERT_EQ(S_OK, role->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&roleFace)));
    ComPtr<IKSObject> a, b, spec;
    ASSERT_EQ(S_OK, root->OpenObject(aId_, &a)) << Text();
    ASSERT_EQ(S_OK, root->OpenObject(bId_, &b)) << Text();
    ASSERT_EQ(S_OK, root->OpenObject(specId_, &spec)) << Text();
    for (IKSObject* object : {vaultRoot.Get(), vaultFolder.Get(), a.Get(), b.Get(), spec.Get()}) {
      ASSERT_EQ(S_OK, PutDescriptor(object, u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})")) << Text();
    }
    for (IKSObject* enclosing : {b.Get(), area.Get()}) {
      // The switch on the object itself as well: a qualified check reads the vault's, this one changes nothing.
      ComPtr<IKSExtendedObject> values;
      ASSERT_EQ(S_OK, enclosing->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&values)));
      ASSERT_EQ(S_OK, values->SetAttribute(0, 0, BStr(u"_USE_DOCUMENTTYPE_SECURITY").Get(), VariantValue(true).Get()))
          << Text();
      ComPtr<IKSRoleBasedEnclosure> enclosure;
      ASSERT_EQ(S_OK, enclosing->QueryInterface(IID_IKSRoleBasedEnclosure, reinterpret_cast<void**>(&enclosure)));
      ComPtr<IDispatch> assignment;
      ASSERT_EQ(S_OK, enclosure->AddAssignment(alice.Get(), roleFace.Get(), &assignment)) << Text();
    }
    makersId_ = IdOfObject(makers.Get());
    ComPtr<IUnknown> privilegeObject;
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, privilege.Get(), &privilegeObject));
    typeCreateId_ = IdOfObject(privilegeObject.Get());
    ASSERT_EQ(S_OK, root->Commit()) << Text();
    // The switches are read once per process: the sections after this one see them on.
    KsTestForgetSecurityCaches();
  }
  void GrantTypeCreation() {
    ComPtr<IKSSection> root = SectionIn(GUID{}, false);
    ComPtr<IKSObject> role, privilege;
    ASSERT_EQ(S_OK, root->OpenObject(makersId_, &role)) << Text();
    ASSERT_EQ(S_OK, root->OpenObject(typeCreateId_, &privilege)) << Text();
    ASSERT_EQ(S_OK, role->AddRelation(nullptr, privilege.Get(), kKsRoleGrantLink, 0)) << Text();
    ASSERT_EQ(S_OK, root->Commit()) << Text();
  }
  // Alice's own section in the context contextId.
  ComPtr<IKSSection> AlicesSectionIn(REFGUID contextId) {
    ComPtr<IKSSection> section;
    KsTestCallAs(kTestAlice, [&] {
      section = SectionIn(contextId, true);
      return section ? S_OK : E_FAIL;
    });
    return section;
  }

  GUID makersId_{}, typeCreateId_{};
};

// Without the type's creation privilege each placing is refused on the work area (in the main area on folder B)
// and nothing is filed; with it the rule lets each one through.
TEST_F(FSObjectWorkAreaPrivileges, PlacingADocumentNeedsItsTypesCreationPrivilegeWhereItIsPlaced) {
  using Operation = std::function<HRESULT(IKSSection*)>;
  const std::tuple<const char*, Operation> operations[] = {
      {"new document", [this](IKSSection* s) { return NewDocument(s); }},
      {"move", [this](IKSSection* s) { return Move(s); }},
      {"copy", [this](IKSSection* s) { return Copy(s); }},
  };
  for (bool granted : {false, true}) {
    SCOPED_TRACE(granted ? "granted" : "withheld");
    if (granted) { ASSERT_NO_FATAL_FAILURE(GrantTypeCreation()); }
    for (const GUID& context : {GUID{}, designId_}) {
      SCOPED_TRACE(context == GUID{} ? "main area" : "work area");
      for (const auto& [what, operation] : operations) {
        SCOPED_TRACE(what);
        ComPtr<IKSSection> section = AlicesSectionIn(context);
        ASSERT_TRUE(section);
        const HRESULT hr = KsTestCallAs(kTestAlice, [&] { return operation(section.Get()); });
        const bool relinks = std::string_view(what) == "move";
        if (!granted) {
          EXPECT_EQ(E_ACCESSDENIED, hr) << Text();
        } else if (relinks) {
          EXPECT_EQ(S_OK, hr) << Text();
        } else {
          // The bare test document cannot be completed for alice (no workflow, no storage of hers): only the
          // rule is asked here.
          EXPECT_NE(E_ACCESSDENIED, hr) << Text();
        }
        LONG filed = -1;
        ComPtr<IKSObject> b;
        ASSERT_EQ(S_OK, section->OpenObject(bId_, &b)) << Text();
        ASSERT_EQ(S_OK, b->GetChildCount(kKsDocumentContainmentLink, &filed)) << Text();
        if (!granted) { EXPECT_EQ(0, filed) << "a refused document is not placed"; }
        if (granted && relinks) { EXPECT_EQ(1, filed); }
        ASSERT_EQ(S_OK, section->Abort()) << Text();
      }
    }
  }
}

// The first state is decided once for every way of making a document: a changed one (16) becomes a quick change
// (512) where the user's context works in isolation (its area's mode, not the main area's); other states are kept.
TEST_F(FSObjectWorkAreaRule, ANewDocumentStartsAsAQuickChangeWhereItsContextWorksInIsolation) {
  constexpr VARIANT_BOOL on = VARIANT_TRUE, off = VARIANT_FALSE;
  const struct Area {
    const char* what;
    GUID context;
    VARIANT_BOOL mainArea, design;
    bool isolated;
  } areas[] = {
      {"main area, isolated", GUID{}, on, off, true},
      {"main area, not isolated", GUID{}, off, on, false},
      {"work area, isolated where the main area is not", designId_, off, on, true},
      {"work area, not isolated where the main area is", designId_, on, off, false},
  };
  using Create = std::function<HRESULT(IKSSection*, CKSDocumentRepository*, IDispatch**)>;
  const auto folder = [this](IKSSection* s) { return Model<IDispatch>(s, bId_, IID_IDispatch); };
  const struct Call {
    const char* what;
    Create create;
    LONG asked;
  } calls[] = {
      {"the folder's NewDocument",
       [&](IKSSection* s, CKSDocumentRepository*, IDispatch** d) {
         ComPtr<IKSDocument> made;
         HRESULT hr = Model<IKSFolder>(s, bId_, IID_IKSFolder)->NewDocument(Type(s).Get(), nullptr, &made);
         *d = made.Detach();
         return hr;
       },
       16},
      {"the repository's NewDocument in no folder",
       [&](IKSSection* s, CKSDocumentRepository* r, IDispatch** d) {
         return r->NewDocument(nullptr, Type(s).Get(), nullptr, d);
       },
       16},
      {"the repository's NewDocument in a folder",
       [&](IKSSection* s, CKSDocumentRepository* r, IDispatch** d) {
         return r->NewDocument(folder(s).Get(), Type(s).Get(), nullptr, d);
       },
       16},
      {"ImportDocument",
       [&](IKSSection* s, CKSDocumentRepository* r, IDispatch** d) {
         return r->ImportDocument(folder(s).Get(), Type(s).Get(), 16, nullptr, d);
       },
       16},
      {"ImportDocumentEx",
       [&](IKSSection* s, CKSDocumentRepository* r, IDispatch** d) {
         return r->ImportDocumentEx(nullptr, Type(s).Get(), 16, nullptr, 1, nullptr, d);
       },
       16},
      {"ImportDocument as a quick change",
       [&](IKSSection* s, CKSDocumentRepository* r, IDispatch** d) {
         return r->ImportDocument(folder(s).Get(), Type(s).Get(), 512, nullptr, d);
       },
       512},
  };
  for (const Area& area : areas) {
    SCOPED_TRACE(area.what);
    ASSERT_NO_FATAL_FAILURE(Isolate(area.mainArea, area.design));
    for (const Call& call : calls) {
      SCOPED_TRACE(call.what);
      ComPtr<IKSSection> section = SectionIn(area.context, true);
      ASSERT_TRUE(section);
      ComPtr<CKSDocumentRepository> repository;
      repository.Attach(new CKSDocumentRepository(nullptr));
      ASSERT_EQ(S_OK, repository->InitializeSection(section.Get())) << Text();
      ComPtr<IDispatch> made;
      ASSERT_EQ(S_OK, call.create(section.Get(), repository.Get(), &made)) << Text();
      ComPtr<IKSDocumentWorkFlow4> workflow;
      ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSDocumentWorkFlow4, reinterpret_cast<void**>(&workflow)));
      LONG status = -1;
      ASSERT_EQ(S_OK, workflow->get_Status(&status)) << Text();
      EXPECT_EQ(call.asked == 16 && area.isolated ? 512 : call.asked, status);
      ASSERT_EQ(S_OK, section->Abort()) << Text();
    }
  }
}

}  // namespace
