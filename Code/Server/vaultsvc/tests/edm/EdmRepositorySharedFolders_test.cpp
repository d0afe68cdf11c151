// Shared workspaces above objects and paths: the vault's folders here are folders of the model, with the workspace
// location "W1" for the folder named "S", "LWS" (a local workspace, which counts as none) for the folder named "L",
// and none for the others.
#include "repository/CKSDocumentRepository.h"
#include "folder/CKSFolder.h"
#include "folder/CKSFolderType.h"
#include "DocumentTestModel.h"
#include "KsModelIds.h"

#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <vaultsvc/KsedmRepository.h>

#include <functional>
#include <utility>

namespace {

constexpr VARIANT_BOOL kOn = VARIANT_TRUE;
constexpr VARIANT_BOOL kOff = VARIANT_FALSE;

class RepositorySharedFolders : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&edm::CKSFolder::CreateClassInstance, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(kKsFolderClassId, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie_));
    // \S\Sub and \L\Inner below the root folder.
    s_ = FolderIn(rootFolder_.Get(), u"S");
    sub_ = FolderIn(s_.Get(), u"Sub");
    l_ = FolderIn(rootFolder_.Get(), u"L");
    inner_ = FolderIn(l_.Get(), u"Inner");
    for (auto [folder, location] : {std::pair{s_.Get(), u"W1"}, std::pair{l_.Get(), u"LWS"}}) {
      ComPtr<IKSExtendedObject> values;
      ASSERT_EQ(S_OK, folder->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&values)));
      ASSERT_EQ(S_OK, values->SetAttribute(0, 2, BStr(u"TWSharedFolderPropertySet._WSLOCATION").Get(),
                                           VariantValue(location).Get()))
          << Text();
    }
    repository_.Attach(new CKSDocumentRepository(nullptr));
    ASSERT_EQ(S_OK, repository_->InitializeSection(section_.Get()));
  }
  void TearDown() override {
    repository_.Reset();
    s_.Reset();
    sub_.Reset();
    l_.Reset();
    inner_.Reset();
    CoRevokeClassObject(cookie_);
    DocumentModelTest::TearDown();
  }
  ComPtr<IDispatch> Model(IKSObject* object) {
    BStr id;
    EXPECT_EQ(S_OK, object->GetIDText(&id));
    ComPtr<IDispatch> model;
    EXPECT_EQ(S_OK, repository_->GetFSObject(id.Get(), &model)) << Text();
    return model;
  }
  static BStr IdOf(IUnknown* model) {
    ComPtr<IKSFSObject> object;
    EXPECT_EQ(S_OK, model->QueryInterface(IID_IKSFSObject, reinterpret_cast<void**>(&object)));
    BStr id;
    if (object) {
      EXPECT_EQ(S_OK, object->get_ID(&id));
    }
    return id;
  }
  DWORD cookie_ = 0;
  ComPtr<IKSObject> s_, sub_, l_, inner_;
  ComPtr<CKSDocumentRepository> repository_;
};

TEST_F(RepositorySharedFolders, TheNearestSharedWorkspaceAboveAnObjectOrAPathIsFound) {
  const BStr sId = IdOf(Model(s_.Get()).Get());
  const struct Case {
    const char* what;
    std::function<HRESULT(BSTR*, BSTR*, IDispatch**)> call;
    const char16_t* workspace;  // null: none found
    const char16_t* relative;
  } cases[] = {
      {"a folder below the workspace",
       [&](BSTR* w, BSTR* r, IDispatch** f) { return repository_->GetSharedFolder(Model(sub_.Get()).Get(), w, r, f); },
       u"W1", u"\\Sub"},
      {"the workspace folder itself",
       [&](BSTR* w, BSTR* r, IDispatch** f) { return repository_->GetSharedFolder(Model(s_.Get()).Get(), w, r, f); },
       u"W1", u""},
      {"a local workspace is passed over",
       [&](BSTR* w, BSTR* r, IDispatch** f) {
         return repository_->GetSharedFolder(Model(inner_.Get()).Get(), w, r, f);
       },
       nullptr, nullptr},
      {"a path whose tail does not exist yet",
       [&](BSTR* w, BSTR* r, IDispatch** f) {
         return repository_->GetSharedFolderFromPath(BStr(u"\\S\\New\\Deeper").Get(), w, r, f);
       },
       u"W1", u"\\New\\Deeper"},
      {"a path with empty components",
       [&](BSTR* w, BSTR* r, IDispatch** f) {
         return repository_->GetSharedFolderFromPath(BStr(u"/S//Sub/Next/").Get(), w, r, f);
       },
       u"W1", u"\\Sub\\Next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BStr workspace, relative;
    ComPtr<IDispatch> folder;
    ASSERT_EQ(S_OK, c.call(&workspace, &relative, &folder)) << Text();
    if (!c.workspace) {
      EXPECT_FALSE(workspace.Get());
      EXPECT_FALSE(folder);
      continue;
    }
    EXPECT_EQ(std::u16string(c.workspace), std::u16string(workspace.View()));
    EXPECT_EQ(std::u16string(c.relative), std::u16string(relative.View()));
    ASSERT_TRUE(folder);
    EXPECT_EQ(sId.View(), IdOf(folder.Get()).View());
  }
}

// Shared workspaces are allowed once one folder type of the vault has its switch on; a type with the switch off or
// unset allows none.
TEST_F(RepositorySharedFolders, SharedFoldersAreAllowedWhenAFolderTypeAllowsThem) {
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
  ComPtr<IPersistKSObject> persist;
  ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
  ComPtr<IUnknown> bound;
  ASSERT_EQ(S_OK, persist->GetPersistentObject(&bound));
  ComPtr<IKSObject> environment;
  ASSERT_EQ(S_OK, bound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&environment)));
  const struct Case {
    const char* what;
    const VARIANT_BOOL* allows;  // the new type's switch; null: never written
    VARIANT_BOOL expected;
  } cases[] = {
      {"no folder type", nullptr, VARIANT_FALSE},
      {"a type without the switch", nullptr, VARIANT_FALSE},
      {"a type with the switch off", &kOff, VARIANT_FALSE},
      {"a type with the switch on", &kOn, VARIANT_TRUE},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!first) {
      ComPtr<IKSObject> object = NewObject(u"KSFolderType", nullptr);
      ASSERT_TRUE(object);
      if (c.allows) {
        // Switched as the folder type's model switches it.
        ComPtr<IKSFolderType> type;
        ASSERT_EQ(S_OK, edm::CKSFolderType::CreateObject(nullptr, &type));
        ComPtr<IPersistKSObject> bound;
        ASSERT_EQ(S_OK, type->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&bound)));
        ASSERT_EQ(S_OK, bound->InitializeObject(nullptr, object.Get())) << Text();
        ASSERT_EQ(S_OK, type->put_AllowSFS(*c.allows)) << Text();
      }
      ASSERT_EQ(S_OK, environment->AddRelation(nullptr, object.Get(), kKsFolderTypesLink, 1)) << Text();
    }
    first = false;
    VARIANT_BOOL allowed = c.expected ? VARIANT_FALSE : VARIANT_TRUE;  // the opposite, to see it written
    ASSERT_EQ(S_OK, repository_->get_SharedFolderSupportAllowed(&allowed)) << Text();
    EXPECT_EQ(c.expected, allowed);
  }
  EXPECT_EQ(E_POINTER, repository_->get_SharedFolderSupportAllowed(nullptr));
}

}  // namespace
