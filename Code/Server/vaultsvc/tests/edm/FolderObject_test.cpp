// The folder object on a vault with the document model's schema: unbound and
// bound states and the interface IDs it answers, sub-folders made and filed
// under it, the names and counts of its children, the security data a new
// sub-folder takes from it, documents it cannot build yet leaving nothing
// behind, and an account without the right to add to it refused.
#include "AccountsTestSupport.h"
#include "document/CKSDocument.h"
#include "document/CKSFSObject.h"
#include "folder/CKSFolder.h"
#include "DescriptorTestSupport.h"
#include "DocumentTestModel.h"
#include "edm/KsEdmCodes.h"

#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsProjectWorkflow.h>
#include <vaultsvc/KsedmRepository.h>

#include <functional>
#include <string>

namespace {

using edm::CKSFolder;

class FolderObject : public DocumentModelTest {
protected:
  ComPtr<IKSFolder> Wrap(IKSObject *object) {
    ComPtr<IKSFolder> folder;
    EXPECT_EQ(S_OK, CKSFolder::WrapObject(nullptr, object, &folder)) << Text();
    return folder;
  }
  static ComPtr<IKSObject> PersistentOf(IUnknown *model) {
    ComPtr<IPersistKSObject> persist;
    EXPECT_EQ(S_OK, model->QueryInterface(IID_IPersistKSObject,
                                          reinterpret_cast<void **>(&persist)));
    ComPtr<IUnknown> bound;
    EXPECT_EQ(S_OK, persist->GetPersistentObject(&bound));
    ComPtr<IKSObject> object;
    if (bound)
      bound->QueryInterface(IID_IKSObject, reinterpret_cast<void **>(&object));
    return object;
  }
  static LONG Count(IKSObject *parent, REFGUID link) {
    LONG count = -1;
    EXPECT_EQ(S_OK, parent->GetChildCount(link, &count)) << Text();
    return count;
  }
  static std::u16string Name(IKSFSObject *object) {
    BStr name;
    EXPECT_EQ(S_OK, object->get_DisplayName(&name)) << Text();
    return Str(name);
  }
};

TEST(FolderUnbound, RefusesWhatNeedsItsObjectAndAnswersItsClass) {
  ComPtr<IKSFolder> folder;
  ASSERT_EQ(S_OK, CKSFolder::CreateUnbound(nullptr, &folder));
  VARIANT_BOOL isFolder = VARIANT_FALSE;
  EXPECT_EQ(E_UNEXPECTED,
            folder->get_IsFolder(&isFolder)); // a forwarder without its part
  ComPtr<IKSFolder> child;
  EXPECT_EQ(KSEDM_E_FOLDERNOTINITIALIZED, folder->NewFolder(&child));
  EXPECT_EQ(E_POINTER, folder->NewFolder(nullptr));
  LONG count = 7;
  EXPECT_EQ(KSEDM_E_FOLDERNOTINITIALIZED, folder->GetFolderCount(0, &count));
  EXPECT_EQ(0, count);
  VARIANT_BOOL has = VARIANT_TRUE;
  EXPECT_EQ(KSEDM_E_FOLDERNOTINITIALIZED,
            folder->HasChildWithDisplayName(BStr(u"A"), &has));
  ComPtr<IKSDocument> document;
  EXPECT_EQ(KSEDM_E_FOLDERNOTINITIALIZED,
            folder->NewDocument(nullptr, nullptr, &document));
  ComPtr<IPersistKSObject> persist;
  ASSERT_EQ(S_OK, folder->QueryInterface(IID_IPersistKSObject,
                                         reinterpret_cast<void **>(&persist)));
  BStr classId;
  EXPECT_EQ(S_OK, persist->GetClassID(&classId));
  EXPECT_EQ(u"{87CB6C04-B4AD-11D0-A75C-002018345407}",
            std::u16string(classId.View()));
  EXPECT_EQ(E_INVALIDARG, persist->InitializeObject(nullptr, nullptr));
}

TEST_F(FolderObject,
       BoundAnswersTheWholeChainWithOneTableAndItsProjectWorkflow) {
  ComPtr<IKSFolder> folder = Wrap(FolderIn(rootFolder_.Get(), u"A").Get());
  ASSERT_TRUE(folder);
  const IID *chain[] = {&IID_IKSFSObject, &IID_IKSFolder,  &IID_IKSFolder2,
                        &IID_IKSFolder3,  &IID_IKSFolder4, &IID_IKSFolder5,
                        &IID_IKSFolder6,  &IID_IKSFolder7, &IID_IKSFolder8,
                        &IID_IKSFolder9};
  for (const IID *iid : chain) {
    void *face = nullptr;
    ASSERT_EQ(S_OK, folder->QueryInterface(*iid, &face));
    EXPECT_EQ(static_cast<void *>(folder.Get()), face);
    static_cast<IUnknown *>(face)->Release();
  }
  ComPtr<IKSFSExtendedObject> extended;
  EXPECT_EQ(S_OK, folder->QueryInterface(IID_IKSFSExtendedObject,
                                         reinterpret_cast<void **>(&extended)));
  ComPtr<IUnknown> document;
  EXPECT_EQ(E_NOINTERFACE,
            folder->QueryInterface(IID_IKSDocument,
                                   reinterpret_cast<void **>(&document)));
  // The project workflow is one part for its whole chain; on a folder that is
  // no project it refuses to run.
  void *first = nullptr;
  ASSERT_EQ(S_OK, folder->QueryInterface(kKsProjectWorkflowIid1, &first));
  for (const GUID *iid : {&kKsProjectWorkflowIid2, &kKsProjectWorkflowIid3,
                          &kKsProjectWorkflowIid4}) {
    void *face = nullptr;
    ASSERT_EQ(S_OK, folder->QueryInterface(*iid, &face));
    EXPECT_EQ(first, face);
    static_cast<IUnknown *>(face)->Release();
  }
  ComPtr<IICProjectWorkflowState> state;
  EXPECT_EQ(KSEDM_E_NOTAPROJECTFOLDER,
            static_cast<IICProjectWorkflow4 *>(first)->get_CurrentState(&state));
  static_cast<IUnknown *>(first)->Release();
  VARIANT_BOOL isFolder = VARIANT_FALSE;
  EXPECT_EQ(S_OK, folder->get_IsFolder(&isFolder));
  EXPECT_EQ(VARIANT_TRUE, isFolder);
  EXPECT_EQ(u"A", Name(folder.Get()));
}

// The elements of a folder: its documents, its sub-folders or both as the flags ask; columns given as a name list
// or not at all, and refused as a single text.
TEST_F(FolderObject, TheElementsAreTheChildrenOfTheKindsAsked) {
  ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
  FolderIn(a.Get(), u"Sub");
  DocumentIn(a.Get(), u"Spec");
  DocumentIn(a.Get(), u"Plan");
  ComPtr<IKSFolder> folder = Wrap(a.Get());
  const auto count = [&](HRESULT hr, IDispatch *view) {
    EXPECT_EQ(S_OK, hr) << Text();
    ComPtr<IKSTableViewCollectionBase> rows;
    LONG n = -1;
    if (view && SUCCEEDED(view->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void **>(&rows)))) {
      EXPECT_EQ(S_OK, rows->get_Count(&n));
    }
    return n;
  };
  const struct {
    LONG flags;
    LONG rows;
  } cases[] = {{1, 2}, {2, 1}, {3, 3}, {4, 2}, {5, 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.flags);
    ComPtr<IDispatch> elements;
    HRESULT hr = folder->get_Elements(c.flags, nullptr, 0, &elements);
    EXPECT_EQ(c.rows, count(hr, elements.Get()));
    VARIANT missing;
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    hr = folder->get_ElementsEx(c.flags, missing, 0, 0, &elements);
    EXPECT_EQ(c.rows, count(hr, elements.Get()));
  }
  ComPtr<IDispatch> elements;
  for (LONG flags : {0, 6}) EXPECT_EQ(E_INVALIDARG, folder->get_Elements(flags, nullptr, 0, &elements));
  EXPECT_EQ(E_INVALIDARG, folder->get_Elements(1, nullptr, 0, nullptr));
  EXPECT_EQ(E_INVALIDARG, folder->get_ElementsEx(1, VariantValue(u"KSFSObjectPropertySet._DISPLAYNAME").Get(), 0,
                                                 0, &elements));
  EXPECT_EQ(E_POINTER, folder->get_ElementsEx(1, VariantValue(u"x").Get(), 0, 0, nullptr));
  // A list of names.
  SAFEARRAYBOUND bound{1, 0};
  SAFEARRAY *names = SafeArrayCreate(VT_BSTR, 1, &bound);
  LONG index = 0;
  ASSERT_EQ(S_OK, SafeArrayPutElement(names, &index, BStr(u"CommonPropertySet._DISPLAYNAME").Get()));
  VariantValue list;
  list.Ptr()->vt = VT_ARRAY | VT_BSTR;
  list.Ptr()->parray = names;
  const HRESULT hr = folder->get_ElementsEx(3, list.Get(), 0, 0, &elements);
  EXPECT_EQ(3, count(hr, elements.Get()));
}

// Every new sub-folder is filed under the folder with a name free among its
// children: the default name made unique, or a given name; a given name in use
// is refused and leaves no folder behind.
TEST_F(FolderObject, NewSubFoldersAreFiledWithNamesFreeAmongTheChildren) {
  ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
  DocumentIn(a.Get(), u"Spec");
  ComPtr<IKSFolder> folder = Wrap(a.Get());
  ComPtr<IKSFolder> first, second, named, clash;
  ASSERT_EQ(S_OK, folder->NewFolder(&first)) << Text();
  ASSERT_EQ(S_OK, folder->NewFolder(&second)) << Text();
  ASSERT_EQ(S_OK, folder->NewFolderWithName(BStr(u"Drawings"), &named))
      << Text();
  EXPECT_EQ(KSEDM_E_FSOBJECTALREADYEXISTS,
            folder->NewFolderWithName(BStr(u"Spec"), &clash))
      << Text();
  EXPECT_FALSE(clash);
  EXPECT_EQ(u"New Folder", Name(first.Get()));
  EXPECT_NE(Name(first.Get()), Name(second.Get()));
  EXPECT_EQ(u"Drawings", Name(named.Get()));
  EXPECT_EQ(3, Count(a.Get(), kKsFolderContainmentLink));
  LONG folders = -1;
  EXPECT_EQ(S_OK, folder->GetFolderCount(0, &folders)) << Text();
  EXPECT_EQ(3, folders);
  // The refused folder is gone from the section, not only from the tree: the
  // work commits as it is.
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
  for (const ComPtr<IKSFolder> &made : {first, second, named}) {
    ComPtr<IKSObject> object = PersistentOf(made.Get());
    ASSERT_TRUE(object);
    ComPtr<IKSObject> parent;
    ASSERT_EQ(S_OK, object->GetUniqueParent(kKsFolderContainmentLink, &parent))
        << Text();
    GUID parentId{}, aId{};
    ASSERT_EQ(S_OK, parent->GetID(&parentId));
    ASSERT_EQ(S_OK, a->GetID(&aId));
    EXPECT_EQ(aId, parentId);
    VARIANT_BOOL isFolder = VARIANT_FALSE;
    EXPECT_EQ(S_OK, made->get_IsFolder(&isFolder));
    EXPECT_EQ(VARIANT_TRUE, isFolder);
    BStr creator;
    EXPECT_EQ(S_OK, made->get_CreatedBy(&creator)) << Text();
    EXPECT_EQ(User(), Str(creator));
  }
}

TEST_F(FolderObject, ChildNamesAreFoundAmongFoldersAndDocuments) {
  ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
  FolderIn(a.Get(), u"Sub");
  DocumentIn(a.Get(), u"Spec");
  // Two sections that each made a sub-folder of one name both commit it: the
  // name is there, twice.
  FolderIn(a.Get(), u"Twin");
  FolderIn(a.Get(), u"Twin");
  ComPtr<IKSFolder> folder = Wrap(a.Get());
  const struct {
    const char16_t *name;
    VARIANT_BOOL has;
  } cases[] = {{u"Sub", VARIANT_TRUE},
               {u"Spec", VARIANT_TRUE},
               {u"Twin", VARIANT_TRUE},
               {u"Other", VARIANT_FALSE}};
  for (const auto &c : cases) {
    VARIANT_BOOL has = VARIANT_FALSE;
    EXPECT_EQ(S_OK, folder->HasChildWithDisplayName(BStr(c.name), &has))
        << Text();
    EXPECT_EQ(c.has, has) << std::string(
        c.name, c.name + std::char_traits<char16_t>::length(c.name));
  }
  VARIANT_BOOL has = VARIANT_FALSE;
  EXPECT_EQ(E_INVALIDARG, folder->HasChildWithDisplayName(nullptr, &has));
  EXPECT_EQ(E_INVALIDARG,
            folder->HasChildWithDisplayName(BStr(u"Sub"), nullptr));
  // No field path governs the folder: no names to offer, and a caller's value
  // is never overwritten.
  VariantValue names;
  EXPECT_EQ(S_FALSE, folder->GetChildPossibleNames(2, names.Ptr())) << Text();
  EXPECT_EQ(VT_EMPTY, names.Get().vt);
  VARIANT given;
  given.vt = VT_I4;
  given.lVal = 5;
  EXPECT_EQ(E_INVALIDARG, folder->GetChildPossibleNames(2, &given));
  EXPECT_EQ(VT_I4, given.vt);
  EXPECT_EQ(5, given.lVal);
}

// A (documents 1, 2) holds B (document 3) and C; B holds D (documents 4, 5).
TEST_F(FolderObject, CountsOfTheFolderAndOfItsSubTree) {
  ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
  ComPtr<IKSObject> b = FolderIn(a.Get(), u"B");
  ComPtr<IKSObject> c = FolderIn(a.Get(), u"C");
  ComPtr<IKSObject> d = FolderIn(b.Get(), u"D");
  DocumentIn(a.Get(), u"1");
  DocumentIn(a.Get(), u"2");
  DocumentIn(b.Get(), u"3");
  DocumentIn(d.Get(), u"4");
  DocumentIn(d.Get(), u"5");
  const struct {
    IKSObject *folder;
    LONG flags;
    LONG folders;
    LONG documents;
  } cases[] = {{a.Get(), 0, 2, 2}, {a.Get(), 4, 3, 5}, {a.Get(), 1, 2, 2},
               {a.Get(), 6, 3, 5}, {b.Get(), 0, 1, 1}, {b.Get(), 4, 1, 3},
               {c.Get(), 4, 0, 0}, {d.Get(), 0, 0, 2}};
  for (const auto &testCase : cases) {
    ComPtr<IKSFolder> folder = Wrap(testCase.folder);
    LONG folders = -1, documents = -1;
    EXPECT_EQ(S_OK, folder->GetFolderCount(testCase.flags, &folders)) << Text();
    EXPECT_EQ(S_OK, folder->GetDocumentCount(testCase.flags, &documents))
        << Text();
    EXPECT_EQ(testCase.folders, folders)
        << Name(folder.Get()).size() << " flags " << testCase.flags;
    EXPECT_EQ(testCase.documents, documents) << " flags " << testCase.flags;
  }
  ComPtr<IKSFolder> folder = Wrap(a.Get());
  EXPECT_EQ(E_POINTER, folder->GetFolderCount(0, nullptr));
  EXPECT_EQ(E_POINTER, folder->GetDocumentCount(0, nullptr));
}

// The parent's own security data and the defaults it keeps for documents go to
// the new sub-folder; a parent without defaults hands on none.
TEST_F(FolderObject, ANewSubFolderTakesTheSecurityDataItsParentHas) {
  ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
  const VariantValue own =
      KsTestDescriptor(KsTestIds(u"O:SYG:SYD:(A;;GA;;;WD)"));
  ComPtr<IKSObjectSecurity> security;
  ASSERT_EQ(S_OK, a->QueryInterface(IID_IKSObjectSecurity,
                                    reinterpret_cast<void **>(&security)));
  ASSERT_EQ(S_OK,
            security->PutObjectDescriptor(const_cast<VARIANT *>(&own.Get())))
      << Text();
  ComPtr<IKSFolder> folder = Wrap(a.Get());
  ComPtr<IKSFolder> plain;
  ASSERT_EQ(S_OK, folder->NewFolder(&plain)) << Text();
  VariantValue parentData, childData, childDefaults;
  ASSERT_EQ(S_OK, folder->GetSecurityData(parentData.Ptr())) << Text();
  ASSERT_EQ(S_OK, plain->GetSecurityData(childData.Ptr())) << Text();
  ASSERT_EQ(VT_ARRAY | VT_UI1, parentData.Get().vt);
  ASSERT_EQ(parentData.Get().vt, childData.Get().vt);
  EXPECT_EQ(SafeArrayGetDim(parentData.Get().parray),
            SafeArrayGetDim(childData.Get().parray));
  ASSERT_EQ(S_OK, plain->GetDefaultDocumentSecurityData(childDefaults.Ptr()))
      << Text();
  EXPECT_TRUE(childDefaults.Get().vt == VT_NULL ||
              childDefaults.Get().vt == VT_EMPTY);
  // With defaults for documents on the parent, the next sub-folder keeps the
  // same defaults.
  ASSERT_EQ(S_OK,
            security->PutSecurityDescriptor(kKsDocumentContainmentLink,
                                            const_cast<VARIANT *>(&own.Get())))
      << Text();
  ComPtr<IKSFolder> withDefaults;
  ASSERT_EQ(S_OK, folder->NewFolder(&withDefaults)) << Text();
  VariantValue defaults;
  ASSERT_EQ(S_OK, withDefaults->GetDefaultDocumentSecurityData(defaults.Ptr()))
      << Text();
  EXPECT_EQ(VT_ARRAY | VT_UI1, defaults.Get().vt);
}

// The defaults for documents, with the documents already in the folder given the same data as their own; the
// caller's rights from the folder's own data and from the defaults.
TEST_F(FolderObject, DefaultDocumentSecurityDataReachesTheDocumentsAlreadyThereWhenAsked) {
  ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
  ComPtr<IKSObject> spec = DocumentIn(a.Get(), u"Spec");
  ComPtr<IKSFolder> folder = Wrap(a.Get());
  const VariantValue data = KsTestDescriptor(KsTestIds(u"O:SYG:SYD:(A;;GA;;;WD)"));
  ComPtr<IKSObjectSecurity> documentSecurity;
  ASSERT_EQ(S_OK, spec->QueryInterface(IID_IKSObjectSecurity, reinterpret_cast<void **>(&documentSecurity)));
  VariantValue before;
  ASSERT_EQ(S_OK, documentSecurity->GetObjectDescriptor(before.Ptr())) << Text();
  ASSERT_EQ(S_OK, folder->SetDefaultDocumentSecurityData(data.Get(), VARIANT_FALSE)) << Text();
  VariantValue defaults, untouched;
  ASSERT_EQ(S_OK, folder->GetDefaultDocumentSecurityData(defaults.Ptr())) << Text();
  ASSERT_EQ(VT_ARRAY | VT_UI1, defaults.Get().vt);
  ASSERT_EQ(S_OK, documentSecurity->GetObjectDescriptor(untouched.Ptr())) << Text();
  EXPECT_EQ(before.Get().vt, untouched.Get().vt);
  ASSERT_EQ(S_OK, folder->SetDefaultDocumentSecurityData(data.Get(), VARIANT_TRUE)) << Text();
  VariantValue after;
  ASSERT_EQ(S_OK, documentSecurity->GetObjectDescriptor(after.Ptr())) << Text();
  ASSERT_EQ(VT_ARRAY | VT_UI1, after.Get().vt);
  ASSERT_EQ(VT_ARRAY | VT_UI1, defaults.Get().vt);
  const auto bytes = [](const VARIANT &v) {
    std::string out;
    void *raw = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(v.parray, &raw))) {
      out.assign(static_cast<const char *>(raw), v.parray->rgsabound[0].cElements);
      SafeArrayUnaccessData(v.parray);
    }
    return out;
  };
  EXPECT_EQ(bytes(defaults.Get()), bytes(after.Get()));
  LONG rights = 0, documentRights = 0;
  EXPECT_EQ(S_OK, folder->get_AccessRights(&rights)) << Text();
  EXPECT_NE(0, rights);
  EXPECT_EQ(S_OK, folder->get_DefaultDocumentAccessRights(&documentRights)) << Text();
  EXPECT_NE(0, documentRights);
  EXPECT_EQ(E_POINTER, folder->get_AccessRights(nullptr));
  EXPECT_EQ(E_POINTER, folder->get_DefaultDocumentAccessRights(nullptr));

  // The redlining defaults, kept under the key of the document class's redlining storage.
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
  ComPtr<IKSClass> cls;
  ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument"), &cls)) << Text();
  ComPtr<IDispatch> storage;
  ASSERT_EQ(S_OK, cls->GetStorage(BStr(u"REDLINE"), &storage)) << Text();
  ComPtr<IKSStorage> redline;
  ASSERT_EQ(S_OK, storage->QueryInterface(IID_IKSStorage, reinterpret_cast<void **>(&redline)));
  BStr key;
  ASSERT_EQ(S_OK, redline->get_ID(&key)) << Text();
  ComPtr<DKSObjectSecurity> documentKeys;
  ASSERT_EQ(S_OK, spec->QueryInterface(IID_DKSObjectSecurity, reinterpret_cast<void **>(&documentKeys)));
  ASSERT_EQ(S_OK, folder->SetDefaultRedliningSecurityData(data.Get(), VARIANT_TRUE)) << Text();
  VariantValue redlining, documentRedlining;
  ASSERT_EQ(S_OK, folder->GetDefaultRedliningSecurityData(redlining.Ptr())) << Text();
  ASSERT_EQ(VT_ARRAY | VT_UI1, redlining.Get().vt);
  ASSERT_EQ(S_OK, documentKeys->GetSecurityDescriptor(key.Get(), documentRedlining.Ptr())) << Text();
  ASSERT_EQ(VT_ARRAY | VT_UI1, documentRedlining.Get().vt);
  EXPECT_EQ(bytes(redlining.Get()), bytes(documentRedlining.Get()));
  LONG redliningRights = 0;
  EXPECT_EQ(S_OK, folder->get_DefaultRedliningAccessRights(&redliningRights)) << Text();
  EXPECT_NE(0, redliningRights);
}

// The global ID reads as the folder's own ID until one is set; it is set once.
TEST_F(FolderObject, AGlobalIdIsTheFoldersIdUntilSetAndIsSetOnce) {
  ComPtr<IKSFolder> folder = Wrap(FolderIn(rootFolder_.Get(), u"A").Get());
  BStr id, global;
  ASSERT_EQ(S_OK, folder->get_ID(&id)) << Text();
  ASSERT_EQ(S_OK, folder->get_GlobalID(&global)) << Text();
  EXPECT_EQ(Str(id), Str(global));
  ASSERT_EQ(S_OK, folder->put_GlobalID(BStr(u"G-1"))) << Text();
  ASSERT_EQ(S_OK, folder->get_GlobalID(&global)) << Text();
  EXPECT_EQ(u"G-1", Str(global));
  EXPECT_EQ(KSEDM_E_GLOBALIDALREADYCREATED_FOLDER, folder->put_GlobalID(BStr(u"G-2")));
  ASSERT_EQ(S_OK, folder->get_GlobalID(&global)) << Text();
  EXPECT_EQ(u"G-1", Str(global));
  BStr created(u"x");
  EXPECT_EQ(KSEDM_E_GLOBALIDALREADYCREATED_FOLDER, folder->CreateGlobalID(&created));
  EXPECT_EQ(nullptr, created.Get());
  // Created from the folder's own ID, once.
  ComPtr<IKSFolder> b = Wrap(FolderIn(rootFolder_.Get(), u"B").Get());
  BStr bId;
  ASSERT_EQ(S_OK, b->get_ID(&bId)) << Text();
  ASSERT_EQ(S_OK, b->CreateGlobalID(&created)) << Text();
  EXPECT_EQ(Str(bId), Str(created));
  ASSERT_EQ(S_OK, b->get_GlobalID(&global)) << Text();
  EXPECT_EQ(Str(bId), Str(global));
  EXPECT_EQ(KSEDM_E_GLOBALIDALREADYCREATED_FOLDER, b->CreateGlobalID(&created));
  EXPECT_EQ(E_POINTER, b->CreateGlobalID(nullptr));
  ComPtr<IKSFolder> unbound;
  ASSERT_EQ(S_OK, CKSFolder::CreateUnbound(nullptr, &unbound));
  EXPECT_EQ(E_UNEXPECTED, unbound->get_GlobalID(&global));
  EXPECT_EQ(E_UNEXPECTED, unbound->put_GlobalID(BStr(u"G")));
}

// A child by its display name among the kinds the flags ask for: documents, folders, or documents and then
// folders.
TEST_F(FolderObject, AChildIsFoundByItsDisplayNameAmongTheKindsAsked) {
  ComPtr<IUnknown> folders, documents;
  ASSERT_EQ(S_OK, CvClassFactory::Make(&CKSFolder::CreateClassInstance, IID_IUnknown,
                                       reinterpret_cast<void **>(&folders)));
  ASSERT_EQ(S_OK, CvClassFactory::Make(&edm::CKSDocument::CreateClassInstance, IID_IUnknown,
                                       reinterpret_cast<void **>(&documents)));
  DWORD folderCookie = 0, documentCookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(kKsFolderClassId, folders.Get(), CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &folderCookie));
  ASSERT_EQ(S_OK, CoRegisterClassObject(kKsDocumentClassId, documents.Get(), CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &documentCookie));
  struct Revoke {
    DWORD cookies[2];
    ~Revoke() {
      for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
    }
  } revoke{{folderCookie, documentCookie}};
  ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
  FolderIn(a.Get(), u"Sub");
  DocumentIn(a.Get(), u"Spec");
  ComPtr<IKSFolder> folder = Wrap(a.Get());
  const struct {
    LONG flags;
    const char16_t *name;
    HRESULT expected;
    VARIANT_BOOL isFolder;
  } cases[] = {
      {1, u"Spec", S_OK, VARIANT_FALSE},        {1, u"Sub", KSOM_E_OBJECTNOTFOUND, 0},
      {2, u"Sub", S_OK, VARIANT_TRUE},          {2, u"Spec", KSOM_E_OBJECTNOTFOUND, 0},
      {3, u"Sub", S_OK, VARIANT_TRUE},          {3, u"Spec", S_OK, VARIANT_FALSE},
      {4, u"Spec", S_OK, VARIANT_FALSE},        {5, u"Sub", S_OK, VARIANT_TRUE},
      {3, u"None", KSOM_E_OBJECTNOTFOUND, 0},   {0, u"Spec", E_INVALIDARG, 0},
      {6, u"Spec", E_INVALIDARG, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << WideToUtf8(c.name));
    ComPtr<IKSFSObject> found;
    EXPECT_EQ(c.expected, folder->get_FSObjectWithDisplayName(c.flags, BStr(c.name), &found)) << Text();
    if (c.expected != S_OK) {
      EXPECT_FALSE(found);
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(std::u16string(c.name), Name(found.Get()));
    VARIANT_BOOL isFolder = VARIANT_FALSE;
    EXPECT_EQ(S_OK, found->get_IsFolder(&isFolder)) << Text();
    EXPECT_EQ(c.isFolder, isFolder);
  }
  ComPtr<IKSFSObject> none;
  EXPECT_EQ(E_INVALIDARG, folder->get_FSObjectWithDisplayName(1, nullptr, &none));
  EXPECT_EQ(E_INVALIDARG, folder->get_FSObjectWithDisplayName(1, BStr(u"Spec"), nullptr));
}

// A document that cannot be built (its template is no template): the creation
// fails, and neither the new object nor its link under the folder stays.
TEST_F(FolderObject, ADocumentThatCannotBeBuiltLeavesNothingBehind) {
  // The vault's root context is nobody's: no work package hosts it, so the work-area rule lets the document be tried.
  ASSERT_EQ(S_OK, section_->put_RootContextHostProgID(BStr(u"").Get())) << Text();
  GUID aId{}, typeId{};
  {
    ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
    ASSERT_EQ(S_OK, a->GetID(&aId));
    // A document type: an object with the document class linked under it.
    ComPtr<IKSObject> type = NewObject(u"KSFolder", u"Drawing");
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument"), &cls)) << Text();
    ComPtr<IKSObject> classObject = PersistentOf(cls.Get());
    ASSERT_TRUE(classObject);
    ASSERT_EQ(S_OK, type->AddRelation(nullptr, classObject.Get(),
                                      kKsDocumentClassLink, 1))
        << Text();
    ASSERT_EQ(S_OK, type->GetID(&typeId));
  }
  // Documents are made in the caller's own context.
  ASSERT_NO_FATAL_FAILURE(ContinueInUserContext());
  ComPtr<IKSObject> a, type;
  ASSERT_EQ(S_OK, section_->OpenObject(aId, &a)) << Text();
  ASSERT_EQ(S_OK, section_->OpenObject(typeId, &type)) << Text();
  ComPtr<IKSFolder> folder = Wrap(a.Get());
  ComPtr<IKSDocument> document;
  ComPtr<IKSObject> made;
  CKSError error;
  ComPtr<IDispatch> documentTemplate;
  ASSERT_EQ(S_OK, type->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(
                                                          &documentTemplate)));
  EXPECT_EQ(E_NOINTERFACE, CKSFolder::CreateDocumentEx(
                           error, section_.Get(), nullptr, type.Get(),
                           documentTemplate.Get(), a.Get(), 16, nullptr,
                           nullptr, nullptr, nullptr, &made, &document));
  EXPECT_FALSE(document);
  EXPECT_FALSE(made);
  EXPECT_EQ(0, Count(a.Get(), kKsDocumentContainmentLink));
  LONG documents = -1;
  EXPECT_EQ(S_OK, folder->GetDocumentCount(0, &documents)) << Text();
  EXPECT_EQ(0, documents);
  // The work of the section commits as it was.
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
  // Without a document type there is nothing to make.
  EXPECT_EQ(E_INVALIDARG, folder->NewDocument(nullptr, nullptr, &document));
}

// The repository of the folder's section hands out the root folder and any
// folder by its ID as the model's folders (the object layer makes them by the
// folder class), and makes sub-folders through the parent folder.
TEST_F(FolderObject, TheRepositoryHandsOutTheFolderTree) {
  ComPtr<IUnknown> factory;
  ASSERT_EQ(S_OK,
            CvClassFactory::Make(&CKSFolder::CreateClassInstance, IID_IUnknown,
                                 reinterpret_cast<void **>(&factory)));
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(kKsFolderClassId, factory.Get(),
                                        CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie));
  {
    ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
    BStr aId;
    ASSERT_EQ(S_OK, a->GetIDText(&aId));
    ComPtr<IDispatch> bound;
    ASSERT_EQ(S_OK, Wrap(a.Get())->get_Repository(&bound)) << Text();
    ComPtr<IKSDocumentRepository31> repository;
    ASSERT_EQ(S_OK,
              bound->QueryInterface(IID_IKSDocumentRepository31,
                                    reinterpret_cast<void **>(&repository)));
    ComPtr<IDispatch> root;
    ASSERT_EQ(S_OK, repository->get_Root(&root)) << Text();
    ComPtr<IKSFolder> rootFolder;
    ASSERT_EQ(S_OK, root->QueryInterface(
                        IID_IKSFolder, reinterpret_cast<void **>(&rootFolder)));
    EXPECT_EQ(u"Vault", Name(rootFolder.Get()));
    ComPtr<IDispatch> found;
    ASSERT_EQ(S_OK, repository->GetFSObject(aId, &found)) << Text();
    ComPtr<IKSFolder> folderA;
    ASSERT_EQ(S_OK, found->QueryInterface(IID_IKSFolder,
                                          reinterpret_cast<void **>(&folderA)));
    EXPECT_EQ(u"A", Name(folderA.Get()));
    ComPtr<IDispatch> made;
    ASSERT_EQ(S_OK, repository->NewFolder(found.Get(), &made)) << Text();
    ComPtr<IKSFolder> sub;
    ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSFolder,
                                         reinterpret_cast<void **>(&sub)));
    EXPECT_EQ(u"New Folder", Name(sub.Get()));
    EXPECT_EQ(1, Count(a.Get(), kKsFolderContainmentLink));
    EXPECT_EQ(E_INVALIDARG, repository->NewFolder(nullptr, &made));
    EXPECT_EQ(E_INVALIDARG, repository->GetFSObject(nullptr, &found));
    EXPECT_EQ(E_INVALIDARG, repository->get_Root(nullptr));
  }
  CoRevokeClassObject(cookie);
}

// Two folders of one name in the root folder, each filed by a transaction of its own through the object layer,
// whose filing does not ask the folder layer's name check: a path through that name leads to the first made, and
// so does the folder's lookup by name; the name stays taken, and a new folder of that name is refused with the
// text that says so.
TEST_F(FolderObject, OverTwoChildrenOfOneNameAPathLeadsToTheFirstMade) {
  ComPtr<IUnknown> factory;
  ASSERT_EQ(S_OK, CvClassFactory::Make(&CKSFolder::CreateClassInstance, IID_IUnknown,
                                       reinterpret_cast<void **>(&factory)));
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(kKsFolderClassId, factory.Get(), CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie));
  struct Revoke {
    DWORD cookie;
    ~Revoke() { CoRevokeClassObject(cookie); }
  } revoke{cookie};
  const auto reopen = [this] {
    ASSERT_NO_FATAL_FAILURE(EndSection());
    ASSERT_NO_FATAL_FAILURE(Open());
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    ASSERT_EQ(S_OK, root->GetUniqueChild(kKsRootFolderLink, &rootFolder_)) << Text();
  };
  BStr firstId;
  {
    ComPtr<IKSObject> first = FolderIn(rootFolder_.Get(), u"Crowd");
    FolderIn(first.Get(), u"Kept");
    ASSERT_EQ(S_OK, first->GetIDText(&firstId));
  }
  ASSERT_NO_FATAL_FAILURE(reopen());
  FolderIn(rootFolder_.Get(), u"crowd");
  ASSERT_NO_FATAL_FAILURE(reopen());
  ComPtr<IKSFolder> root = Wrap(rootFolder_.Get());
  ComPtr<IDispatch> bound;
  ASSERT_EQ(S_OK, root->get_Repository(&bound)) << Text();
  ComPtr<IKSDocumentRepository31> repository;
  ASSERT_EQ(S_OK, bound->QueryInterface(IID_IKSDocumentRepository31, reinterpret_cast<void **>(&repository)));
  for (const char16_t *path : {u"\\Crowd", u"/CROWD/"}) {
    SCOPED_TRACE(WideToUtf8(path));
    BStr id;
    ASSERT_EQ(S_OK, repository->PathToID(BStr(path), &id)) << Text();
    EXPECT_EQ(Str(firstId), Str(id));
  }
  BStr keptId;
  EXPECT_EQ(S_OK, repository->PathToID(BStr(u"\\Crowd\\Kept"), &keptId)) << Text();
  ComPtr<IKSFSObject> found;
  ASSERT_EQ(S_OK, root->get_FSObjectWithDisplayName(2, BStr(u"Crowd"), &found)) << Text();
  BStr foundId;
  ASSERT_EQ(S_OK, found->get_ID(&foundId)) << Text();
  EXPECT_EQ(Str(firstId), Str(foundId));
  VARIANT_BOOL has = VARIANT_FALSE;
  EXPECT_EQ(S_OK, root->HasChildWithDisplayName(BStr(u"Crowd"), &has)) << Text();
  EXPECT_EQ(VARIANT_TRUE, has);
  ComPtr<IKSFolder> clash;
  EXPECT_EQ(KSEDM_E_FSOBJECTALREADYEXISTS, root->NewFolderWithName(BStr(u"Crowd"), &clash));
  const std::string text = Text();
  EXPECT_NE(std::string::npos, text.find("already exists")) << text;
  EXPECT_NE(std::string::npos, text.find("<Crowd>")) << text;
  EXPECT_FALSE(clash);
}

// Alice may do everything on the vault and the folder; bob may only view them.
class FolderRights : public DocumentModelTest {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsTestWriteAccounts(StateRoot()));
    KsTestForgetSecurityCaches();
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    ComPtr<IKSObject> folder = FolderIn(rootFolder_.Get(), u"A");
    ASSERT_EQ(S_OK, folder->GetID(&folderId_));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSMetaStore2> switches;
    ASSERT_EQ(S_OK,
              metaStore->QueryInterface(IID_IKSMetaStore2,
                                        reinterpret_cast<void **>(&switches)));
    ASSERT_EQ(S_OK, switches->put_UseRoleBasedSecurity(VARIANT_FALSE))
        << Text();
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    const VariantValue descriptor =
        KsTestDescriptor(KsTestIds(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})"
                                   u"(A;;0x2000;;;S-1-22-1-{1})"));
    for (IKSObject *object : {root.Get(), rootFolder_.Get(), folder.Get()}) {
      ComPtr<IKSObjectSecurity> security;
      ASSERT_EQ(S_OK,
                object->QueryInterface(IID_IKSObjectSecurity,
                                       reinterpret_cast<void **>(&security)));
      ASSERT_EQ(S_OK, security->PutObjectDescriptor(
                          const_cast<VARIANT *>(&descriptor.Get())))
          << Text();
    }
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    folder.Reset();
    metaStore.Reset();
    switches.Reset();
    root.Reset();
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
    RevokeUserDatabase();
    ASSERT_EQ(S_OK, CvClassFactory::Make(&KsTestAccountsUserDatabase::Create,
                                         IID_IUnknown,
                                         reinterpret_cast<void **>(&factory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, factory_,
                                          CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie_));
  }
  void TearDown() override {
    KsTestForgetSecurityCaches();
    if (factory_) {
      CoRevokeClassObject(cookie_);
      factory_->Release();
      factory_ = nullptr;
    }
    DocumentModelTest::TearDown();
  }
  // Makes a sub-folder of A as uid in a section of uid's own, committed when it
  // succeeds.
  HRESULT NewFolderAs(uid_t uid) {
    ComPtr<IKSSection> section;
    HRESULT hr = KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2,
                                 nullptr, &section);
    });
    if (FAILED(hr))
      return hr;
    ComPtr<IKSObject> object;
    if (FAILED(hr = section->OpenObject(folderId_, &object)))
      return hr;
    ComPtr<IKSFolder> folder, made;
    if (FAILED(hr = CKSFolder::WrapObject(nullptr, object.Get(), &folder)))
      return hr;
    hr = folder->NewFolderWithName(BStr(u"Sub"), &made);
    if (SUCCEEDED(hr))
      hr = section->Commit();
    return hr;
  }
  LONG SubFolders() {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
                return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr,
                                           2, nullptr, &section);
              }));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->OpenObject(folderId_, &object)) << Text();
    LONG count = -1;
    if (object) {
      EXPECT_EQ(S_OK, object->GetChildCount(kKsFolderContainmentLink, &count)) << Text();
    }
    return count;
  }

  GUID folderId_{};
  IUnknown *factory_ =
      nullptr; // the accounts' user database, registered as CLSID_ICUserDB
  DWORD cookie_ = 0;
};

TEST_F(FolderRights, AnAccountThatMayOnlyViewTheFolderMakesNoSubFolderInIt) {
  EXPECT_TRUE(FAILED(NewFolderAs(kTestBob))) << Text();
  EXPECT_EQ(0, SubFolders());
  EXPECT_EQ(S_OK, NewFolderAs(kTestAlice)) << Text();
  EXPECT_EQ(1, SubFolders());
}

// An account that may only view the folder changes neither its security data nor its defaults for documents; its
// rights read less than the owner's.
TEST_F(FolderRights, AnAccountThatMayOnlyViewTheFolderChangesNoSecurityData) {
  const VariantValue data = KsTestDescriptor(KsTestIds(u"O:SYG:SYD:(A;;GA;;;WD)"));
  const auto asUser = [&](uid_t uid, const std::function<HRESULT(IKSFolder *)> &call) {
    ComPtr<IKSSection> section;
    HRESULT hr = KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
    });
    ComPtr<IKSObject> object;
    if (SUCCEEDED(hr)) hr = section->OpenObject(folderId_, &object);
    ComPtr<IKSFolder> folder;
    if (SUCCEEDED(hr)) hr = CKSFolder::WrapObject(nullptr, object.Get(), &folder);
    if (SUCCEEDED(hr)) hr = KsTestCallAs(uid, [&] { return call(folder.Get()); });
    return hr;
  };
  LONG bobRights = 0, aliceRights = 0;
  EXPECT_EQ(S_OK, asUser(kTestBob, [&](IKSFolder *f) { return f->get_AccessRights(&bobRights); })) << Text();
  EXPECT_EQ(S_OK, asUser(kTestAlice, [&](IKSFolder *f) { return f->get_AccessRights(&aliceRights); })) << Text();
  EXPECT_NE(aliceRights, bobRights);
  EXPECT_EQ(bobRights, bobRights & aliceRights);
  EXPECT_EQ(E_ACCESSDENIED, asUser(kTestBob, [&](IKSFolder *f) { return f->SetSecurityData(data.Get()); }));
  EXPECT_EQ(E_ACCESSDENIED, asUser(kTestBob, [&](IKSFolder *f) {
              return f->SetDefaultDocumentSecurityData(data.Get(), VARIANT_FALSE);
            }));
  EXPECT_EQ(E_ACCESSDENIED, asUser(kTestBob, [&](IKSFolder *f) {
              return f->SetDefaultRedliningSecurityData(data.Get(), VARIANT_FALSE);
            }));
  EXPECT_EQ(S_OK, asUser(kTestAlice, [&](IKSFolder *f) { return f->SetSecurityData(data.Get()); })) << Text();
}

} // namespace
