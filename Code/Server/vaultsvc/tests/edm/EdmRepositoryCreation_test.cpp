// Creating through the repository: the argument and open checks in their order, and a document the model cannot
// build yet leaving no object behind, with or without a folder. Folders the repository makes are the folder
// model's (FolderObject tests); here only what the repository adds.
#include "document/CKSDocument.h"
#include "repository/CKSDocumentRepository.h"
#include "folder/CKSFolder.h"
#include "DocumentTestModel.h"
#include "edm/KsEdmCodes.h"

#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomObjectQuery.h>

#include <functional>

namespace {

class RepositoryCreation : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&edm::CKSFolder::CreateClassInstance, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(kKsFolderClassId, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie_));
    GUID aId{}, typeId{};
    {
      // A document type: an object with the document class linked under it.
      ComPtr<IKSObject> type = NewObject(u"KSFolder", u"Drawing");
      ComPtr<IKSMetaStore> metaStore;
      ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
      ComPtr<IKSClass> cls;
      ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument"), &cls)) << Text();
      ComPtr<IPersistKSObject> persist;
      ASSERT_EQ(S_OK, cls->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
      ComPtr<IUnknown> bound;
      ASSERT_EQ(S_OK, persist->GetPersistentObject(&bound));
      ComPtr<IKSObject> classObject;
      ASSERT_EQ(S_OK, bound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&classObject)));
      ASSERT_EQ(S_OK, type->AddRelation(nullptr, classObject.Get(), kKsDocumentClassLink, 1)) << Text();
      ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
      ASSERT_EQ(S_OK, a->GetID(&aId));
      ASSERT_EQ(S_OK, type->GetID(&typeId));
    }
    // Documents are made in the caller's own context.
    ASSERT_NO_FATAL_FAILURE(ContinueInUserContext());
    ASSERT_EQ(S_OK, section_->OpenObject(typeId, &type_)) << Text();
    ASSERT_EQ(S_OK, section_->OpenObject(aId, &a_)) << Text();
    repository_.Attach(new CKSDocumentRepository(nullptr));
    ASSERT_EQ(S_OK, repository_->InitializeSection(section_.Get()));
    BStr id;
    ASSERT_EQ(S_OK, a_->GetIDText(&id));
    ASSERT_EQ(S_OK, repository_->GetFSObject(id.Get(), &folder_)) << Text();
    ASSERT_EQ(S_OK, type_->GetTypedObject(&typeObject_)) << Text();
  }
  void TearDown() override {
    typeObject_.Reset();
    folder_.Reset();
    repository_.Reset();
    a_.Reset();
    type_.Reset();
    CoRevokeClassObject(cookie_);
    DocumentModelTest::TearDown();
  }
  LONG ObjectCount() {
    ComPtr<IKSObjectQuery> all;
    EXPECT_EQ(S_OK, section_->CreateQuery(0, 1, &all)) << Text();
    LONG count = -1;
    if (all) {
      EXPECT_EQ(S_OK, all->get_Count(&count)) << Text();
    }
    return count;
  }
  DWORD cookie_ = 0;
  ComPtr<IKSObject> type_, a_;
  ComPtr<IDispatch> folder_, typeObject_;
  ComPtr<CKSDocumentRepository> repository_;
};

// The document model cannot build documents yet: whichever way the repository asks, the call fails, the caller's
// out pointer stays null and the vault holds no new object; the section still commits.
TEST_F(RepositoryCreation, ADocumentThatCannotBeBuiltLeavesNothingBehind) {
  const LONG before = ObjectCount();
  IDispatch* type = typeObject_ ? typeObject_.Get() : nullptr;
  ASSERT_TRUE(type);
  const struct Case {
    const char* what;
    std::function<HRESULT(IDispatch**)> call;
  } cases[] = {
      {"NewDocument in no folder", [&](IDispatch** d) { return repository_->NewDocument(nullptr, type, nullptr, d); }},
      {"NewDocument in a folder",
       [&](IDispatch** d) { return repository_->NewDocument(folder_.Get(), type, nullptr, d); }},
      {"AddNewDocumentEx",
       [&](IDispatch** d) {
         VariantValue none;
         return repository_->AddNewDocumentEx(folder_.Get(), type, nullptr, nullptr, nullptr, none.Get(), nullptr, d);
       }},
      {"ImportDocument", [&](IDispatch** d) { return repository_->ImportDocument(nullptr, type, 512, nullptr, d); }},
      {"ImportDocumentEx",
       [&](IDispatch** d) {
         return repository_->ImportDocumentEx(folder_.Get(), type, 1024, nullptr, 3, nullptr, d);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IDispatch> document;
    EXPECT_TRUE(FAILED(c.call(&document)));
    EXPECT_FALSE(document);
    EXPECT_EQ(before, ObjectCount());
  }
  LONG filed = -1;
  ASSERT_EQ(S_OK, a_->GetChildCount(kKsDocumentContainmentLink, &filed));
  EXPECT_EQ(0, filed);
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

// Arguments first where the methods say so, then the open vault, then the import state.
TEST_F(RepositoryCreation, ArgumentsAndTheOpenVaultAreCheckedInOrder) {
  ComPtr<CKSDocumentRepository> closed;
  closed.Attach(new CKSDocumentRepository(nullptr));
  IDispatch* type = typeObject_.Get();
  VariantValue none;
  const struct Case {
    const char* what;
    std::function<HRESULT(CKSDocumentRepository*, IDispatch**)> call;
    HRESULT open;
    HRESULT shut;
  } cases[] = {
      {"NewDocument without out",
       [&](CKSDocumentRepository* r, IDispatch**) { return r->NewDocument(nullptr, type, nullptr, nullptr); },
       E_INVALIDARG, E_INVALIDARG},
      {"AddNewDocumentEx without out",
       [&](CKSDocumentRepository* r, IDispatch**) {
         return r->AddNewDocumentEx(nullptr, type, nullptr, nullptr, nullptr, none.Get(), nullptr, nullptr);
       },
       E_POINTER, E_POINTER},
      {"AddNewDocumentEx without type",
       [&](CKSDocumentRepository* r, IDispatch** d) {
         return r->AddNewDocumentEx(nullptr, nullptr, nullptr, nullptr, nullptr, none.Get(), nullptr, d);
       },
       E_INVALIDARG, E_INVALIDARG},
      {"AddNewDocumentEx with values of no object",
       [&](CKSDocumentRepository* r, IDispatch** d) {
         return r->AddNewDocumentEx(nullptr, type, nullptr, nullptr, nullptr, VariantValue(LONG{3}).Get(), nullptr,
                                    d);
       },
       E_INVALIDARG, KSEDM_E_NOREPOSITORYOPENED},
      {"ImportDocument in state 2048",
       [&](CKSDocumentRepository* r, IDispatch** d) { return r->ImportDocument(nullptr, type, 2048, nullptr, d); },
       E_INVALIDARG, KSEDM_E_NOREPOSITORYOPENED},
      {"ImportDocumentEx in state 2048",
       [&](CKSDocumentRepository* r, IDispatch** d) {
         return r->ImportDocumentEx(nullptr, type, 2048, nullptr, 1, nullptr, d);
       },
       E_INVALIDARG, KSEDM_E_NOREPOSITORYOPENED},
      {"ImportDocumentEx without out",
       [&](CKSDocumentRepository* r, IDispatch**) {
         return r->ImportDocumentEx(nullptr, type, 16, nullptr, 1, nullptr, nullptr);
       },
       E_POINTER, E_POINTER},
      {"NewFolder without parent",
       [&](CKSDocumentRepository* r, IDispatch** d) { return r->NewFolder(nullptr, d); }, E_INVALIDARG,
       E_INVALIDARG},
      {"NewConfigurableFolder without parent",
       [&](CKSDocumentRepository* r, IDispatch** d) {
         return r->NewConfigurableFolder(nullptr, nullptr, nullptr, d);
       },
       E_INVALIDARG, E_INVALIDARG},
      {"NewProjectFolder without out",
       [&](CKSDocumentRepository* r, IDispatch**) {
         return r->NewProjectFolder(folder_.Get(), nullptr, nullptr, nullptr);
       },
       E_POINTER, E_POINTER},
      {"GetCreatableFolderTypes without flag",
       [&](CKSDocumentRepository* r, IDispatch** d) { return r->GetCreatableFolderTypes(folder_.Get(), nullptr, d); },
       E_POINTER, E_POINTER},
      {"GetCreatableProjects without folder",
       [&](CKSDocumentRepository* r, IDispatch** d) { return r->GetCreatableProjects(nullptr, d); }, E_INVALIDARG,
       E_INVALIDARG},
      {"NewFolder on a closed vault",
       [&](CKSDocumentRepository* r, IDispatch** d) { return r->NewFolder(folder_.Get(), d); }, S_OK,
       KSEDM_E_NOREPOSITORYOPENED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IDispatch> open, shut;
    EXPECT_EQ(c.open, c.call(repository_.Get(), &open)) << Text();
    EXPECT_EQ(c.shut, c.call(closed.Get(), &shut));
    EXPECT_FALSE(shut);
  }
  // Every creator clears the caller's out pointer before any work, NewDocument too: a failed call never leaves
  // the caller holding what was there before.
  IDispatch* stale = typeObject_.Get();
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, closed->NewDocument(nullptr, type, nullptr, &stale));
  EXPECT_EQ(nullptr, stale);
}

}  // namespace
