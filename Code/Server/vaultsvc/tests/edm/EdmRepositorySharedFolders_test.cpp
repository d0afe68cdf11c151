// Shared workspaces above objects and paths: the vault's folders here are folders of the model, with the workspace
// location "W1" for the folder named "S", "LWS" (a local workspace, which counts as none) for the folder named "L",
// and none for the others.
#include "CKSDocumentRepository.h"
#include "CKSFolder.h"
#include "DocumentTestModel.h"

#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <vaultsvc/KsedmRepository.h>

#include <functional>
#include <utility>

namespace {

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

}  // namespace
