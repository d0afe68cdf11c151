// Copies and moves of documents: a copy into another folder keeps the name and the content, copies into the
// document's own folder are named as copies, a taken name fails or is made free as asked, a copy runs only in a user
// context, a copy whose filing fails leaves nothing, derive and replace refuse documents that are not released and
// link a released one to the new document, a move leaves the old folder (as that folder's removal rules allow) and is
// named as a copy is, and another account without the rights is refused. Content
// copied between documents replaces what the target held.
#include "reference/CKSDocRef.h"
#include "reference/CKSDocRefType.h"
#include "document/CKSDocument.h"
#include "repository/CKSDocumentRepository.h"
#include "doctype/CKSDocumentType.h"
#include "folder/CKSFolder.h"
#include "worktemplate/CKSWorkPackageState.h"
#include "DocumentTestModel.h"
#include "EdmAccountsTest.h"
#include "workflow/KsDocumentWorkFlowNames.h"
#include "edm/KsEdmCodes.h"
#include "KsPropertyNames.h"

#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomRoleSecurity.h>
#include <vaultsvc/KsDocumentWorkflow.h>

#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using edm::CKSDocument;

constexpr LONG kRead = 0;
constexpr LONG kWrite = 2;
constexpr LONG kRenameOnConflict = 8;

std::vector<unsigned char> Pattern(size_t size, unsigned seed) {
  std::vector<unsigned char> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>((i * 13 + seed * 5 + i / 997) & 0xFF);
  return bytes;
}

class DocumentCopy : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    // The object layer wraps stored folders and documents in this server's model objects.
    ASSERT_NO_FATAL_FAILURE(Register(kKsFolderClassId, &edm::CKSFolder::CreateClassInstance, &folderCookie_));
    ASSERT_NO_FATAL_FAILURE(Register(kKsDocumentClassId, &CKSDocument::CreateClassInstance, &documentCookie_));
    ASSERT_NO_FATAL_FAILURE(Register(kKsDocRefTypeClassId, &edm::CKSDocRefType::CreateClassInstance, &typeCookie_));
    ASSERT_NO_FATAL_FAILURE(Register(kKsDocRefClassId, &edm::CKSDocRef::CreateClassInstance, &referenceCookie_));
    // The vault's root context is nobody's: no work package hosts it.
    ASSERT_EQ(S_OK, section_->put_RootContextHostProgID(BStr(u"").Get())) << Text();
    ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A"), b = FolderIn(rootFolder_.Get(), u"B");
    ASSERT_TRUE(a && b);
    ASSERT_EQ(S_OK, a->GetID(&aId_));
    ASSERT_EQ(S_OK, b->GetID(&bId_));
    a.Reset();
    b.Reset();
    // The document is its creator's own, made in the user's context as a new document is; the copies are made there.
    ASSERT_NO_FATAL_FAILURE(ContinueInUserContext());
    ComPtr<IKSObject> spec = NewInUserContext(u"Spec");
    ASSERT_TRUE(spec);
    ASSERT_NO_FATAL_FAILURE(File(Object(aId_).Get(), spec.Get(), kKsDocumentContainmentLink));
    ASSERT_EQ(S_OK, spec->GetID(&specId_));
    ASSERT_NO_FATAL_FAILURE(SetStatus(spec.Get(), 16));
    ASSERT_EQ(S_OK, WriteContent(Wrap(spec.Get()).Get(), content_)) << Text();
    ASSERT_NO_FATAL_FAILURE(SetStatus(spec.Get(), 1));
    spec.Reset();
    ASSERT_NO_FATAL_FAILURE(ContinueInUserContext());
  }
  void ReopenUserContext() {
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
    ASSERT_EQ(S_OK, store_->OpenSection(BStr(u"").Get(), nullptr, 1, nullptr, 2, nullptr, &section_)) << Text();
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended_)));
  }
  ComPtr<IKSObject> NewInUserContext(const char16_t* name) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> cls;
    EXPECT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument"), &cls)) << Text();
    ComPtr<IUnknown> classObject;
    EXPECT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, cls.Get(), &classObject));
    ComPtr<IKSObject> classFace;
    EXPECT_EQ(S_OK, classObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&classFace)));
    GUID classId{};
    EXPECT_EQ(S_OK, classFace->GetID(&classId));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, extended_->CreateObjectEx(classId, 0x10, &object)) << Text();  // revisable
    if (object) { EXPECT_EQ(S_OK, object->PutDisplayName(BStr(name))) << Text(); }
    return object;
  }
  void TearDown() override {
    if (folderCookie_) CoRevokeClassObject(folderCookie_);
    if (documentCookie_) CoRevokeClassObject(documentCookie_);
    if (typeCookie_) CoRevokeClassObject(typeCookie_);
    if (referenceCookie_) CoRevokeClassObject(referenceCookie_);
    DocumentModelTest::TearDown();
  }
  static void Register(REFCLSID clsid, HRESULT (*create)(IUnknown*, REFIID, void**), DWORD* cookie) {
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(create, IID_IUnknown, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, cookie));
  }
  ComPtr<IKSDocument> Wrap(IKSObject* object) {
    ComPtr<IKSDocument> document;
    EXPECT_EQ(S_OK, CKSDocument::CreateInstance(nullptr, object, &document)) << Text();
    return document;
  }
  ComPtr<IKSObject> Object(const GUID& id) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section_->OpenObject(id, &object)) << Text();
    return object;
  }
  ComPtr<IKSDocument> Spec() { return Wrap(Object(specId_).Get()); }
  // The folder's model object, as clients hand it over.
  ComPtr<IDispatch> Folder(const GUID& id) {
    ComPtr<IDispatch> folder;
    EXPECT_EQ(S_OK, Object(id)->GetTypedObject(&folder)) << Text();
    return folder;
  }
  // The workflow status, as the workflow writes it.
  void SetStatus(IKSObject* object, LONG status) {
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    ASSERT_EQ(S_OK, extended->SetAttribute(0, 4, BStr(u"KSDocumentWorkFlowPropertySet._STATUS"),
                                           VariantValue(status).Get()))
        << Text();
    ASSERT_EQ(S_OK, extended->SetAttribute(0, 2, BStr(u"KSDocumentWorkFlowPropertySet._TODOPERSON"),
                                           VariantValue(User().c_str()).Get()))
        << Text();
  }
  // The revision marks the versionable part reads: under revision by holder in a user context beside the
  // section's, or not under revision (and in no context).
  void SetRevision(IKSObject* object, bool underRevision, const std::u16string& holder) {
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    BStr path;
    if (underRevision) { ASSERT_EQ(S_OK, section_->get_ContextPath(&path)) << Text(); }
    CKSError error;
    for (auto [text, value] : {std::pair{u"_PET3_REMOTE_ISUNDERREVISION", VariantValue(underRevision)},
                               std::pair{u"_PET3_REMOTE_UNDERREVISIONBY", VariantValue(holder.c_str())},
                               std::pair{u"_PET3_REMOTE_CONTEXTPATH", VariantValue(path.Get() ? path.Get() : u"")}}) {
      BStr path;
      LONG type = 0;
      BOOL local = FALSE;
      ASSERT_EQ(S_OK, KsPropertyPathOfText(error, u"KSVersionablePropertySet", text, &path, &type, &local));
      ASSERT_EQ(S_OK, extended->SetAttribute(local, type, path.Get(), value.Get())) << Text();
    }
  }
  static HRESULT WriteContent(IKSDocument* document, const std::vector<unsigned char>& bytes) {
    ComPtr<IUnknown> storage, stream;
    HRESULT hr = document->get_ContentStorage(&storage);
    if (SUCCEEDED(hr)) hr = document->GetStream(storage.Get(), kWrite, &stream);
    ComPtr<IStream> typed;
    if (SUCCEEDED(hr)) hr = stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&typed));
    for (size_t at = 0; SUCCEEDED(hr) && at < bytes.size(); at += 65536) {
      const ULONG chunk = static_cast<ULONG>(std::min<size_t>(65536, bytes.size() - at));
      ULONG written = 0;
      hr = typed->Write(bytes.data() + at, chunk, &written);
    }
    return hr;
  }
  static std::vector<unsigned char> ReadContent(IKSDocument* document) {
    std::vector<unsigned char> bytes;
    ComPtr<IUnknown> storage, stream;
    EXPECT_EQ(S_OK, document->get_ContentStorage(&storage)) << Text();
    EXPECT_EQ(S_OK, document->GetStream(storage.Get(), kRead, &stream)) << Text();
    ComPtr<IStream> typed;
    if (!stream || FAILED(stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&typed)))) return bytes;
    unsigned char chunk[65536];
    for (ULONG read = 0; SUCCEEDED(typed->Read(chunk, sizeof chunk, &read)) && read; read = 0) {
      bytes.insert(bytes.end(), chunk, chunk + read);
    }
    return bytes;
  }
  static std::u16string NameOf(IDispatch* document) {
    ComPtr<IKSDocument> typed;
    EXPECT_EQ(S_OK, document->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&typed)));
    BStr name;
    EXPECT_EQ(S_OK, typed->get_DisplayName(&name)) << Text();
    return Str(name);
  }
  // The display names of the documents filed in the folder.
  std::vector<std::u16string> DocumentsIn(const GUID& folder) {
    std::vector<std::u16string> names;
    ComPtr<IEnumKSLINK> links;
    EXPECT_EQ(S_OK, Object(folder)->EnumChildren(kKsDocumentContainmentLink, &links)) << Text();
    KSLINK link{};
    ULONG fetched = 0;
    while (links && links->Next(1, &link, &fetched) == S_OK && fetched == 1) {
      names.push_back(DisplayName(Object(link.childId).Get()));
    }
    return names;
  }

  const std::vector<unsigned char> content_ = Pattern(300 * 1024 + 17, 3);
  GUID aId_{}, bId_{}, specId_{};
  DWORD folderCookie_ = 0, documentCookie_ = 0, typeCookie_ = 0, referenceCookie_ = 0;
};

TEST_F(DocumentCopy, ACopyIntoAnotherFolderKeepsItsNameAndContent) {
  ComPtr<IDispatch> copy;
  ASSERT_EQ(S_OK, Spec()->CopyEx(Folder(bId_).Get(), 0, &copy)) << Text();
  ASSERT_TRUE(copy);
  ComPtr<IKSDocument> typed;
  ASSERT_EQ(S_OK, copy->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&typed)));
  EXPECT_EQ(u"Spec", NameOf(copy.Get()));
  EXPECT_TRUE(ReadContent(typed.Get()) == content_);
  BStr path, creator;
  EXPECT_EQ(S_OK, typed->get_Path(&path)) << Text();
  EXPECT_EQ(u"\\B\\Spec", Str(path));
  EXPECT_EQ(S_OK, typed->get_CreatedBy(&creator)) << Text();
  EXPECT_EQ(User(), Str(creator));
  // The copy starts as its creator's change (a quick change while the vault works in isolation), with the history
  // comment of a copy.
  ComPtr<IKSDocumentWorkFlow> workflow;
  ASSERT_EQ(S_OK, copy->QueryInterface(IID_IKSDocumentWorkFlow, reinterpret_cast<void**>(&workflow)));
  LONG status = 0;
  EXPECT_EQ(S_OK, workflow->get_Status(&status)) << Text();
  EXPECT_TRUE(status == edm::kWfUnderChange || status == edm::kWfQuickChange) << status;
  BStr comment;
  EXPECT_EQ(S_OK, workflow->get_Comment(&comment)) << Text();
  EXPECT_EQ(u"Existing document copied", Str(comment));
  BStr copyId, specId;
  EXPECT_EQ(S_OK, typed->get_ID(&copyId));
  EXPECT_EQ(S_OK, Spec()->get_ID(&specId));
  EXPECT_NE(Str(specId), Str(copyId));
  // The copy stays after a commit; the source is where it was.
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  EXPECT_EQ(std::vector<std::u16string>{u"Spec"}, DocumentsIn(bId_));
  EXPECT_EQ(std::vector<std::u16string>{u"Spec"}, DocumentsIn(aId_));
}

TEST_F(DocumentCopy, CopiesIntoTheDocumentsOwnFolderAreNamedAsCopies) {
  for (const char16_t* expected : {u"Copy of Spec", u"Copy (1) of Spec", u"Copy (2) of Spec"}) {
    ComPtr<IDispatch> copy;
    ASSERT_EQ(S_OK, Spec()->CopyEx(Folder(aId_).Get(), 0, &copy)) << Text();
    EXPECT_EQ(expected, NameOf(copy.Get()));
  }
  EXPECT_EQ(4u, DocumentsIn(aId_).size());
}

TEST_F(DocumentCopy, ATakenNameFailsUnlessTheCopyMayBeRenamed) {
  ComPtr<IDispatch> first, second, third;
  ASSERT_EQ(S_OK, Spec()->CopyEx(Folder(bId_).Get(), 0, &first)) << Text();
  EXPECT_EQ(KSEDM_E_FSOBJECTALREADYEXISTS, Spec()->CopyEx(Folder(bId_).Get(), 0, &second));
  EXPECT_FALSE(second);
  ASSERT_EQ(S_OK, Spec()->CopyEx(Folder(bId_).Get(), kRenameOnConflict, &third)) << Text();
  EXPECT_EQ(u"Copy of Spec", NameOf(third.Get()));
}

TEST_F(DocumentCopy, ACopyOutsideAUserContextIsRefused) {
  rootFolder_.Reset();
  extended_.Reset();
  section_.Reset();
  ASSERT_NO_FATAL_FAILURE(Open());
  ComPtr<IKSObject> plan = DocumentIn(Object(aId_).Get(), u"Plan");
  ComPtr<IDispatch> copy;
  EXPECT_EQ(KSOM_E_NOTINTHISCONTEXT, Wrap(plan.Get())->CopyEx(Folder(bId_).Get(), 0, &copy));
  EXPECT_TRUE(DocumentsIn(bId_).empty());
}

// Where the vault takes changes through sub-work areas only, its main area makes no copies, into any folder.
TEST_F(DocumentCopy, NoCopyIsMadeWhereChangesGoThroughSubWorkAreas) {
  ComPtr<IKSObject> root;
  ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
  CKSError creator;
  ComPtr<IKSWorkPackageState> vault;
  ASSERT_EQ(S_OK, edm::CKSWorkPackageState::CreateAndInitialize(creator, nullptr, root.Get(), &vault)) << Text();
  ASSERT_EQ(S_OK, vault->put_RequireChangeThroughSubWP(VARIANT_TRUE)) << Text();
  for (const GUID* folder : {&aId_, &bId_}) {
    ComPtr<IDispatch> copy;
    EXPECT_EQ(KSEDM_E_USESUBWORKPACKAGE, Spec()->CopyEx(Folder(*folder).Get(), kRenameOnConflict, &copy));
    EXPECT_FALSE(copy);
  }
  EXPECT_TRUE(DocumentsIn(bId_).empty());
  EXPECT_EQ(std::vector<std::u16string>{u"Spec"}, DocumentsIn(aId_));
}

TEST_F(DocumentCopy, ACopyThatCannotBeFiledLeavesNothing) {
  ComPtr<IKSExtendedObject> locked;
  ASSERT_EQ(S_OK, Object(bId_)->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&locked)));
  ASSERT_EQ(S_OK, locked->Lock(0, 0, 0)) << Text();
  locked.Reset();
  ASSERT_NO_FATAL_FAILURE(ContinueInUserContext());
  ComPtr<IDispatch> copy;
  EXPECT_TRUE(FAILED(Spec()->CopyEx(Folder(bId_).Get(), 0, &copy)));
  EXPECT_FALSE(copy);
  // The copy was made before its filing failed: the transaction keeps none of it.
  EXPECT_NE(S_OK, section_->Commit());
  ASSERT_NO_FATAL_FAILURE(ReopenUserContext());
  EXPECT_TRUE(DocumentsIn(bId_).empty());
  EXPECT_EQ(std::vector<std::u16string>{u"Spec"}, DocumentsIn(aId_));
}

TEST_F(DocumentCopy, DeriveAndReplaceNeedAReleasedDocument) {
  ASSERT_NO_FATAL_FAILURE(SetStatus(Object(specId_).Get(), 16));
  ComPtr<IDispatch> made;
  EXPECT_EQ(KSEDM_E_DERIVENOTRELEASED, Spec()->Derive(nullptr, &made)) << Text();
  EXPECT_EQ(KSEDM_E_DERIVENOTRELEASED, Spec()->DeriveEx(Folder(bId_).Get(), 0, &made));
  EXPECT_EQ(KSEDM_E_REPLACENOTRELEASED, Spec()->Replace(nullptr, &made));
  EXPECT_EQ(KSEDM_E_REPLACENOTRELEASED, Spec()->ReplaceEx(Folder(bId_).Get(), 0, &made));
  EXPECT_FALSE(made);
  EXPECT_EQ(std::vector<std::u16string>{u"Spec"}, DocumentsIn(aId_));
  EXPECT_TRUE(DocumentsIn(bId_).empty());
}

// The identity of a model object's persistent object.
GUID IdOf(IDispatch* model) {
  GUID id{};
  ComPtr<IPersistKSObject> persist;
  ComPtr<IUnknown> bound;
  ComPtr<IKSObject> object;
  if (model && SUCCEEDED(model->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist))) &&
      SUCCEEDED(persist->GetPersistentObject(&bound)) &&
      SUCCEEDED(bound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object)))) {
    object->GetID(&id);
  }
  return id;
}

// The documents a document refers to over references of the kind.
std::vector<GUID> ReferencedOfKind(IKSDocument* document, LONG kind) {
  std::vector<GUID> ids;
  ComPtr<IDispatch> referenced;
  EXPECT_EQ(S_OK, document->GetReferencedDocuments(nullptr, VARIANT_FALSE, kind, VARIANT_FALSE, &referenced));
  ComPtr<IKSTableViewCollectionBase> items;
  if (!referenced ||
      FAILED(referenced->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&items)))) {
    return ids;
  }
  LONG count = 0;
  EXPECT_EQ(S_OK, items->get_Count(&count));
  for (LONG i = 0; i < count; ++i) {
    VariantValue item;
    EXPECT_EQ(S_OK, items->Item(VariantValue(i).Get(), item.Ptr()));
    ids.push_back(item.Type() == VT_DISPATCH ? IdOf(item.Get().pdispVal) : GUID{});
  }
  return ids;
}

// A project copy refers to its master; a derivative and a successor of a released document start unchanged, so the
// source refers to them at once over the vault's system reference of the kind ("derived to", "replaced by"). The
// replaced document is retired and cannot be replaced again. All of it commits.
TEST_F(DocumentCopy, CopiesAreLinkedToTheirSourceByTheSystemReferenceOfTheirKind) {
  enum class Made { ProjectCopy, Derivative, Successor };
  const struct {
    const char* what;
    Made made;
    LONG kind;
  } cases[] = {{"project copy", Made::ProjectCopy, 128}, {"derive", Made::Derivative, 16},
               {"replace", Made::Successor, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IDispatch> document;
    ComPtr<IKSDocument> spec = Spec();
    // Derivative and successor go beside their source (named as copies), the project copy elsewhere.
    HRESULT hr = E_UNEXPECTED;
    switch (c.made) {
      case Made::ProjectCopy: hr = spec->CopyEx(Folder(bId_).Get(), 2, &document); break;
      case Made::Derivative: hr = spec->DeriveEx(nullptr, 0, &document); break;
      case Made::Successor: hr = spec->ReplaceEx(nullptr, 0, &document); break;
    }
    ASSERT_EQ(S_OK, hr) << Text();
    ASSERT_TRUE(document);
    if (c.made == Made::ProjectCopy) {
      ComPtr<IKSDocument> copy;
      ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&copy)));
      EXPECT_EQ(std::vector<GUID>{specId_}, ReferencedOfKind(copy.Get(), c.kind));
    } else {
      EXPECT_EQ(std::vector<GUID>{IdOf(document.Get())}, ReferencedOfKind(spec.Get(), c.kind));
    }
  }
  ComPtr<IDispatch> again;
  EXPECT_EQ(KSEDM_E_REPLACENOTRELEASED, Spec()->ReplaceEx(nullptr, 0, &again));
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

// A project copy finds its master, and the master finds its copy by the copy's project, whose ID may come in any
// case; a document that is no project copy has no master, and one without a copy in a project finds none there.
TEST_F(DocumentCopy, AProjectCopyAndItsMasterFindEachOther) {
  {
    // B is a project folder: its project workflow is set.
    ComPtr<IKSExtendedObject> b;
    ASSERT_EQ(S_OK, Object(bId_)->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&b)));
    ASSERT_EQ(S_OK, b->SetAttribute(0, 2, BStr(u"__WORKFLOW_PROJECT"), VariantValue(u"Project B").Get())) << Text();
  }
  ComPtr<IDispatch> made;
  ASSERT_EQ(S_OK, Spec()->CopyEx(Folder(bId_).Get(), 2, &made)) << Text();
  ComPtr<IKSDocument17> copy, spec;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSDocument17, reinterpret_cast<void**>(&copy)));
  ASSERT_EQ(S_OK, Spec()->QueryInterface(IID_IKSDocument17, reinterpret_cast<void**>(&spec)));
  BStr specText, copyText, masterText;
  ASSERT_EQ(S_OK, spec->get_ID(&specText));
  ASSERT_EQ(S_OK, copy->get_ID(&copyText));
  EXPECT_EQ(S_OK, copy->get_MasterCopyID(&masterText)) << Text();
  EXPECT_EQ(std::u16string(specText.Get()), std::u16string(masterText.Get() ? masterText.Get() : u""));
  ComPtr<IDispatch> master;
  EXPECT_EQ(S_OK, copy->get_MasterCopy(&master)) << Text();
  EXPECT_EQ(specId_, master ? IdOf(master.Get()) : GUID{});

  BStr none(u"x");
  EXPECT_EQ(S_FALSE, spec->get_MasterCopyID(&none)) << Text();
  EXPECT_EQ(nullptr, none.Get());
  ComPtr<IDispatch> noMaster;
  EXPECT_EQ(KSEDM_E_DOCISNOTPROJECTCOPY, spec->get_MasterCopy(&noMaster));
  EXPECT_FALSE(noMaster);

  ComPtr<IKSFolder> project, other;
  ASSERT_EQ(S_OK, Folder(bId_)->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&project)));
  ASSERT_EQ(S_OK, Folder(aId_)->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&other)));
  BStr projectText, otherText;
  ASSERT_EQ(S_OK, project->get_ID(&projectText));
  ASSERT_EQ(S_OK, other->get_ID(&otherText));
  std::u16string lower(projectText.Get());
  for (auto& c : lower) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
  BStr found;
  EXPECT_EQ(S_OK, spec->GetTargetProjectCopyID(BStr(lower.c_str()).Get(), &found)) << Text();
  EXPECT_EQ(std::u16string(copyText.Get()), std::u16string(found.Get() ? found.Get() : u""));
  BStr elsewhere(u"x");
  EXPECT_EQ(S_FALSE, spec->GetTargetProjectCopyID(otherText.Get(), &elsewhere)) << Text();
  EXPECT_EQ(nullptr, elsewhere.Get());
  EXPECT_EQ(E_INVALIDARG, spec->GetTargetProjectCopyID(nullptr, &elsewhere));
  EXPECT_EQ(E_POINTER, spec->GetTargetProjectCopyID(projectText.Get(), nullptr));
  EXPECT_EQ(E_POINTER, copy->get_MasterCopyID(nullptr));
  EXPECT_EQ(E_POINTER, copy->get_MasterCopy(nullptr));
}

// A project's master scope is the project of the masters its copies refer to: none while the master lies in no
// project. A folder that is no project, and a project without copies, have none to answer.
TEST_F(DocumentCopy, AProjectAnswersTheProjectOfItsCopiesMasters) {
  const auto makeProject = [&](const GUID& id) {
    ComPtr<IKSExtendedObject> folder;
    ASSERT_EQ(S_OK, Object(id)->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&folder)));
    ASSERT_EQ(S_OK, folder->SetAttribute(0, 2, BStr(u"__WORKFLOW_PROJECT"), VariantValue(u"Project").Get())) << Text();
  };
  const auto folder = [&](const GUID& id) {
    ComPtr<IKSFolder> typed;
    EXPECT_EQ(S_OK, Folder(id)->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&typed)));
    return typed;
  };
  ASSERT_NO_FATAL_FAILURE(makeProject(bId_));
  ComPtr<IDispatch> made;
  ASSERT_EQ(S_OK, Spec()->CopyEx(Folder(bId_).Get(), 2, &made)) << Text();
  BStr aText;
  ASSERT_EQ(S_OK, folder(aId_)->get_ID(&aText));
  const struct {
    const char* what;
    bool masterInProject;
    const GUID* folder;
    HRESULT result;
    const OLECHAR* scope;
  } cases[] = {
      {"no project", false, &aId_, KSEDM_E_NOTAPROJECTFOLDER, nullptr},
      {"master in no project", false, &bId_, S_FALSE, nullptr},
      {"project without copies", true, &aId_, KSEDM_E_DOCISNOTPROJECTCOPY, nullptr},
      {"master in a project", true, &bId_, S_OK, aText.Get()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.masterInProject) { ASSERT_NO_FATAL_FAILURE(makeProject(aId_)); }
    BStr scope(u"x");
    EXPECT_EQ(c.result, folder(*c.folder)->GetMasterProjectScope(&scope)) << Text();
    EXPECT_EQ(std::u16string(c.scope ? c.scope : u"<none>"), std::u16string(scope.Get() ? scope.Get() : u"<none>"));
  }
  EXPECT_EQ(E_POINTER, folder(bId_)->GetMasterProjectScope(nullptr));
  ComPtr<IKSFolder> unbound;
  ASSERT_EQ(S_OK, edm::CKSFolder::CreateUnbound(nullptr, &unbound));
  BStr none;
  EXPECT_EQ(KSEDM_E_FOLDERNOTINITIALIZED, unbound->GetMasterProjectScope(&none));
}

// Deleting a project copy releases its master's lock when the copy holds it ("$PRJ\" and the copy's ID, its
// letters in any case); a lock held by anyone else stays, and a document that is no project copy is deleted as any
// other. What is not this folder's document to delete leaves the copy and the lock as they were.
TEST_F(DocumentCopy, DeletingAProjectCopyReleasesTheMastersLockItHolds) {
  ComPtr<IKSFolder> b;
  ASSERT_EQ(S_OK, Folder(bId_)->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&b)));
  const auto lockOf = [&] {
    BStr lock;
    EXPECT_EQ(S_OK, Spec()->get_LockID(&lock)) << Text();
    return std::u16string(lock.View());
  };
  const auto lower = [](std::u16string text) {
    for (auto& c : text) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
    return text;
  };
  enum class Lock { ByCopy, ByCopyInLowerCase, ByOther, None };
  const struct {
    const char* what;
    bool projectCopy;
    Lock lock;
    bool released;
  } cases[] = {
      {"lock held by the copy", true, Lock::ByCopy, true},
      {"held in another case", true, Lock::ByCopyInLowerCase, true},
      {"held by another copy", true, Lock::ByOther, false},
      {"no project copy", false, Lock::ByCopy, false},
  };
  const std::u16string other = u"$PRJ\\{00000000-0000-0000-0000-000000000001}";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IDispatch> made;
    ASSERT_EQ(S_OK, Spec()->CopyEx(Folder(bId_).Get(), c.projectCopy ? 2 : 0, &made)) << Text();
    BStr copyId;
    ComPtr<IKSDocument> copy;
    ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&copy)));
    ASSERT_EQ(S_OK, copy->get_ID(&copyId));
    copy.Reset();
    made.Reset();
    const std::u16string held = u"$PRJ\\" + std::u16string(copyId.View());
    const std::u16string lock = c.lock == Lock::ByCopy              ? held
                                : c.lock == Lock::ByCopyInLowerCase ? u"$PRJ\\" + lower(std::u16string(copyId.View()))
                                                                    : other;
    ASSERT_EQ(S_OK, Spec()->put_LockID(BStr(lock.c_str()).Get())) << Text();
    // Spec is in A, not B: not B's to delete.
    BStr specId;
    ASSERT_EQ(S_OK, Spec()->get_ID(&specId));
    EXPECT_EQ(KSEDM_E_CANNOTDELETEDOCUMENT, b->DeleteProjectCopyDocumentWithID(specId.Get())) << Text();
    EXPECT_EQ(lock, lockOf());
    EXPECT_EQ(S_OK, b->DeleteProjectCopyDocumentWithID(copyId.Get())) << Text();
    EXPECT_TRUE(DocumentsIn(bId_).empty());
    EXPECT_EQ(c.released ? u"" : lock, lockOf());
  }
  EXPECT_EQ(std::vector<std::u16string>{u"Spec"}, DocumentsIn(aId_));
  ComPtr<IKSFolder> a;
  ASSERT_EQ(S_OK, Folder(aId_)->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&a)));
  BStr aText;
  ASSERT_EQ(S_OK, a->get_ID(&aText));
  EXPECT_EQ(E_INVALIDARG, b->DeleteProjectCopyDocumentWithID(aText.Get()));
  EXPECT_EQ(E_INVALIDARG, b->DeleteProjectCopyDocumentWithID(nullptr));
}

TEST_F(DocumentCopy, NullResultsAndUnboundDocuments) {
  ComPtr<IKSDocument> unbound;
  ASSERT_EQ(S_OK, CKSDocument::CreateUnbound(nullptr, &unbound));
  ComPtr<IKSDocument17> face;
  ASSERT_EQ(S_OK, unbound->QueryInterface(IID_IKSDocument17, reinterpret_cast<void**>(&face)));
  ComPtr<IDispatch> made;
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, face->CopyEx(nullptr, 0, &made));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, face->DeriveEx(nullptr, 0, &made));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, face->ReplaceEx(nullptr, 0, &made));
  ComPtr<IKSDocument17> spec;
  ASSERT_EQ(S_OK, Spec()->QueryInterface(IID_IKSDocument17, reinterpret_cast<void**>(&spec)));
  EXPECT_EQ(E_POINTER, spec->CopyEx(nullptr, 0, nullptr));
  EXPECT_EQ(E_POINTER, spec->Derive(nullptr, nullptr));
  EXPECT_EQ(E_POINTER, spec->Replace(nullptr, nullptr));
}

TEST_F(DocumentCopy, CopiedContentReplacesWhatTheTargetHeld) {
  ComPtr<IKSObject> other = DocumentIn(Object(bId_).Get(), u"Other");
  ASSERT_NO_FATAL_FAILURE(SetStatus(other.Get(), 16));
  ComPtr<IKSDocument> target = Wrap(other.Get());
  ASSERT_EQ(S_OK, WriteContent(target.Get(), Pattern(500 * 1024, 9))) << Text();
  auto* spec = static_cast<CKSDocument*>(static_cast<IKSDocument17*>(Spec().Detach()));
  ASSERT_EQ(S_OK, spec->CopyContentTo(target.Get(), nullptr)) << Text();
  EXPECT_TRUE(ReadContent(target.Get()) == content_);
  LONG size = 0;
  EXPECT_EQ(S_OK, target->get_Size(&size));
  EXPECT_EQ(static_cast<LONG>(content_.size()), size);
  // A document without content copies nothing and leaves the target as it was.
  ComPtr<IKSObject> empty = DocumentIn(Object(bId_).Get(), u"Empty");
  auto* none = static_cast<CKSDocument*>(static_cast<IKSDocument17*>(Wrap(empty.Get()).Detach()));
  EXPECT_EQ(S_OK, none->CopyContentTo(target.Get(), nullptr)) << Text();
  EXPECT_TRUE(ReadContent(target.Get()) == content_);
  none->Release();
  spec->Release();
}

TEST_F(DocumentCopy, AMovedDocumentLeavesItsFolder) {
  EXPECT_EQ(S_OK, Spec()->Move(Folder(bId_).Get())) << Text();
  EXPECT_TRUE(DocumentsIn(aId_).empty());
  EXPECT_EQ(std::vector<std::u16string>{u"Spec"}, DocumentsIn(bId_));
  BStr path;
  EXPECT_EQ(S_OK, Spec()->get_Path(&path)) << Text();
  EXPECT_EQ(u"\\B\\Spec", Str(path));
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  ASSERT_NO_FATAL_FAILURE(ReopenUserContext());
  EXPECT_TRUE(DocumentsIn(aId_).empty());
  EXPECT_EQ(std::vector<std::u16string>{u"Spec"}, DocumentsIn(bId_));
}

// The vault server's repository listens to the events of its section: a move is filed through it as well, which
// checks the name in the new folder and lets a document without hybrid parts move.
TEST_F(DocumentCopy, AMoveIsFiledThroughTheRepositoryListeningToTheSection) {
  ComPtr<CKSDocumentRepository> repository;
  repository.Attach(new CKSDocumentRepository(nullptr));
  ASSERT_EQ(S_OK, repository->InitializeSection(section_.Get())) << Text();
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IKSSectionEventSinkHost, &point));
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, point->Advise(static_cast<IKSDocumentRepository31*>(repository.Get()), &cookie));
  ComPtr<IKSDocument17> spec;
  ASSERT_EQ(S_OK, Spec()->QueryInterface(IID_IKSDocument17, reinterpret_cast<void**>(&spec)));
  EXPECT_EQ(S_OK, spec->MoveEx(Folder(bId_).Get(), 0)) << Text();
  EXPECT_TRUE(DocumentsIn(aId_).empty());
  EXPECT_EQ(std::vector<std::u16string>{u"Spec"}, DocumentsIn(bId_));
  EXPECT_EQ(S_OK, Spec()->Move(Folder(aId_).Get())) << Text();
  EXPECT_EQ(std::vector<std::u16string>{u"Spec"}, DocumentsIn(aId_));
  EXPECT_TRUE(DocumentsIn(bId_).empty());
  EXPECT_EQ(S_OK, point->Unadvise(cookie));
}

TEST_F(DocumentCopy, AMoveToATakenNameFailsUnlessTheDocumentMayBeRenamed) {
  ComPtr<IDispatch> copy;
  ASSERT_EQ(S_OK, Spec()->CopyEx(Folder(bId_).Get(), 0, &copy)) << Text();
  ComPtr<IKSDocument17> spec;
  ASSERT_EQ(S_OK, Spec()->QueryInterface(IID_IKSDocument17, reinterpret_cast<void**>(&spec)));
  EXPECT_EQ(KSEDM_E_FSOBJECTALREADYEXISTS, spec->Move(Folder(bId_).Get()));
  EXPECT_EQ(KSEDM_E_FSOBJECTALREADYEXISTS, spec->MoveEx(Folder(bId_).Get(), 0));
  EXPECT_EQ(std::vector<std::u16string>{u"Spec"}, DocumentsIn(aId_));
  EXPECT_EQ(S_OK, spec->MoveEx(Folder(bId_).Get(), kRenameOnConflict)) << Text();
  EXPECT_TRUE(DocumentsIn(aId_).empty());
  EXPECT_EQ(2u, DocumentsIn(bId_).size());
  BStr name;
  EXPECT_EQ(S_OK, spec->get_DisplayName(&name));
  EXPECT_EQ(u"Copy of Spec", Str(name));
}

TEST_F(DocumentCopy, AMoveIntoTheDocumentsOwnFolderIsRefused) {
  EXPECT_EQ(KSEDM_E_CANNOTMOVETOSELF, Spec()->Move(Folder(aId_).Get()));
  EXPECT_EQ(E_INVALIDARG, Spec()->Move(nullptr));
  EXPECT_EQ(std::vector<std::u16string>{u"Spec"}, DocumentsIn(aId_));
}

// Leaving a folder is a removal from it: a document that another user revises stays where it is, with nothing
// changed; one that nobody revises moves.
TEST_F(DocumentCopy, AMoveLeavesTheFolderOnlyAsItsRemovalRulesAllow) {
  const struct Case {
    const char* what;
    bool underRevision;
    std::u16string holder;
    HRESULT expected;
  } cases[] = {
      {"not under revision", false, u"", S_OK},
      {"under revision by another user", true, u"ELSEWHERE\\carol", KSEDM_E_CURRENTLYUNDERREVISION},
  };
  const std::vector<std::u16string> spec{u"Spec"}, none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(SetRevision(Object(specId_).Get(), c.underRevision, c.holder));
    EXPECT_EQ(c.expected, Spec()->Move(Folder(bId_).Get())) << Text();
    const bool moved = c.expected == S_OK;
    EXPECT_EQ(moved ? none : spec, DocumentsIn(aId_));
    EXPECT_EQ(moved ? spec : none, DocumentsIn(bId_));
    BStr name;
    EXPECT_EQ(S_OK, Object(specId_)->GetDisplayName(&name)) << Text();
    EXPECT_EQ(u"Spec", Str(name));
    if (moved) {
      ASSERT_NO_FATAL_FAILURE(SetRevision(Object(specId_).Get(), false, u""));
      ASSERT_EQ(S_OK, Spec()->Move(Folder(aId_).Get())) << Text();
    }
  }
}

// Another account: alice and bob may both view and edit the documents and folders, but in the folder that holds the
// document only alice's role carries the privileges to copy, derive, replace and move.
class DocumentCopyRights : public EdmAccountsTest<DocumentCopy> {
 protected:
  static constexpr char16_t kBothEdit[] =
      u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;GA;;;S-1-22-1-{1})";
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    rootFolder_.Reset();
    ASSERT_NO_FATAL_FAILURE(Open());
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSMetaStore2> switches;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&switches)));
    ASSERT_EQ(S_OK, switches->put_UseRoleBasedSecurity(VARIANT_TRUE)) << Text();
    // Folders hold the role assignments of what they contain.
    ComPtr<IKSClass> folderClass;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSFolder"), &folderClass)) << Text();
    ComPtr<IKSRoleBasedSecuredClass> secured;
    ASSERT_EQ(S_OK, folderClass->QueryInterface(IID_IKSRoleBasedSecuredClass, reinterpret_cast<void**>(&secured)));
    ASSERT_EQ(S_OK, secured->put_IsEnclosure(VARIANT_TRUE)) << Text();
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    ASSERT_EQ(S_OK, root->GetUniqueChild(kKsRootFolderLink, &rootFolder_)) << Text();
    ComPtr<IKSObject> folder = FolderIn(rootFolder_.Get(), u"Secured");
    ASSERT_EQ(S_OK, folder->GetID(&securedId_));
    ComPtr<IKSObject> plan = DocumentIn(folder.Get(), u"Plan");
    ASSERT_EQ(S_OK, plan->GetID(&planId_));
    ASSERT_NO_FATAL_FAILURE(SetStatus(plan.Get(), 1));
    ComPtr<IKSObject> a = Object(aId_), b = Object(bId_);
    for (IKSObject* object : {root.Get(), rootFolder_.Get(), a.Get(), b.Get(), folder.Get(), plan.Get()}) {
      ASSERT_EQ(S_OK, PutDescriptor(object, kBothEdit)) << Text();
    }
    ASSERT_NO_FATAL_FAILURE(AssignRoles(metaStore.Get(), folder.Get()));
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
  }
  // A role "Copiers" with the copy privileges for alice and a role "Readers" that lists the folder only for bob.
  void AssignRoles(IKSMetaStore* metaStore, IKSObject* folder) {
    ComPtr<IKSRoleBasedSecurityDefinition> definition;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSRoleBasedSecurityDefinition,
                                              reinterpret_cast<void**>(&definition)));
    ComPtr<IPersistKSObject> persist;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    ComPtr<IUnknown> bound;
    ASSERT_EQ(S_OK, persist->GetPersistentObject(&bound));
    ComPtr<IKSObject> store;
    ASSERT_EQ(S_OK, bound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&store)));
    ComPtr<IKSRoleBasedEnclosure> enclosure;
    ASSERT_EQ(S_OK, folder->QueryInterface(IID_IKSRoleBasedEnclosure, reinterpret_cast<void**>(&enclosure)));
    ComPtr<IKSSection> aliceSection;
    ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &aliceSection);
    })) << Text();
    BStr alice;
    ASSERT_EQ(S_OK, aliceSection->get_User(&alice));
    aliceSection.Reset();
    const std::u16string prefix(alice.View().substr(0, alice.View().find(u'\\') + 1));
    for (auto [role, who, grants] : {std::tuple{u"Copiers", u"alice", true}, std::tuple{u"Readers", u"bob", false}}) {
      ComPtr<IKSUserRole> made;
      ASSERT_EQ(S_OK, definition->CreateUserRole(BStr(role), BStr(role), &made)) << Text();
      ComPtr<IPersistKSObject> rolePersist;
      ASSERT_EQ(S_OK, made->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&rolePersist)));
      ComPtr<IUnknown> roleBound;
      ASSERT_EQ(S_OK, rolePersist->GetPersistentObject(&roleBound));
      ComPtr<IKSObject> roleObject;
      ASSERT_EQ(S_OK, roleBound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&roleObject)));
      for (const char16_t* name : {u"_ENCLOSURE_LISTCONTENT", u"_DOCUMENT_COPY", u"_DOCUMENT_DERIVE",
                                   u"_DOCUMENT_REPLACE", u"_DOCUMENT_MOVE", u"_DOCUMENT_CHANGETYPE",
                                   u"_DOCUMENT_UNDELETE", u"_DOCUMENT_CREATE"}) {
        if (!grants && std::u16string_view(name) != u"_ENCLOSURE_LISTCONTENT") break;
        ComPtr<IKSObject> privilege;
        ASSERT_EQ(S_OK, store->FindChildByInternalName(kKsPrivilegesLink, BStr(name), &privilege)) << Text();
        ASSERT_EQ(S_OK, roleObject->AddRelation(nullptr, privilege.Get(), kKsRoleGrantLink, 0)) << Text();
      }
      ComPtr<IDispatch> roleDispatch, assignment;
      ASSERT_EQ(S_OK, made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&roleDispatch)));
      ASSERT_EQ(S_OK, enclosure->AddAssignment(BStr((prefix + who).c_str()).Get(), roleDispatch.Get(), &assignment))
          << Text();
    }
  }
  // The account's own user context, where copies are made.
  void OpenAs(uid_t uid) {
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
    ASSERT_EQ(S_OK, KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 1, nullptr, 2, nullptr, &section_);
    })) << Text();
  }
  HRESULT AsBob(const std::function<HRESULT(IKSDocument17*)>& call) {
    ComPtr<IKSDocument17> face;
    HRESULT hr = Wrap(Object(planId_).Get())->QueryInterface(IID_IKSDocument17, reinterpret_cast<void**>(&face));
    return FAILED(hr) ? hr : KsTestCallAs(kTestBob, [&] { return call(face.Get()); });
  }

  GUID securedId_{}, planId_{};
};

TEST_F(DocumentCopyRights, AnAccountWithoutTheRightsIsRefused) {
  ASSERT_NO_FATAL_FAILURE(OpenAs(kTestBob));
  ComPtr<IDispatch> folder = Folder(bId_), made;
  EXPECT_EQ(E_ACCESSDENIED, AsBob([&](IKSDocument17* plan) { return plan->CopyEx(folder.Get(), 0, &made); }));
  EXPECT_NE(std::string::npos, Text().find("_DOCUMENT_COPY")) << Text();
  EXPECT_EQ(E_ACCESSDENIED, AsBob([&](IKSDocument17* plan) { return plan->DeriveEx(folder.Get(), 0, &made); }));
  EXPECT_EQ(E_ACCESSDENIED, AsBob([&](IKSDocument17* plan) { return plan->ReplaceEx(folder.Get(), 0, &made); }));
  ComPtr<IKSFSObject> copy;
  EXPECT_EQ(E_ACCESSDENIED, AsBob([&](IKSDocument17* plan) { return plan->Copy(folder.Get(), &copy); }));
  EXPECT_EQ(E_ACCESSDENIED, AsBob([&](IKSDocument17* plan) { return plan->Move(folder.Get()); }));
  EXPECT_EQ(E_ACCESSDENIED, AsBob([&](IKSDocument17* plan) { return plan->MoveEx(folder.Get(), 8); }));
  EXPECT_FALSE(made);
  EXPECT_FALSE(copy);
  section_->Commit();
  ASSERT_NO_FATAL_FAILURE(OpenAs(kTestAlice));
  EXPECT_TRUE(DocumentsIn(bId_).empty());
  // Alice's role lets her past the same check.
  ComPtr<IKSDocument17> plan;
  ASSERT_EQ(S_OK, Wrap(Object(planId_).Get())->QueryInterface(IID_IKSDocument17, reinterpret_cast<void**>(&plan)));
  EXPECT_NE(E_ACCESSDENIED, KsTestCallAs(kTestAlice, [&] { return plan->CopyEx(folder.Get(), 0, &made); }));
}

// The type change asks for its privilege on the document before anything else: bob's role lacks it, alice's has it.
TEST_F(DocumentCopyRights, AnAccountWithoutTheTypeChangePrivilegeIsRefused) {
  ASSERT_NO_FATAL_FAILURE(OpenAs(kTestBob));
  ComPtr<IDispatch> notAType = Folder(bId_);
  EXPECT_EQ(E_ACCESSDENIED, AsBob([&](IKSDocument17* plan) { return plan->ChangeDocumentType(notAType.Get()); }));
  EXPECT_NE(std::string::npos, Text().find("_DOCUMENT_CHANGETYPE")) << Text();
  section_->Commit();
  ASSERT_NO_FATAL_FAILURE(OpenAs(kTestAlice));
  ComPtr<IKSDocument17> plan;
  ASSERT_EQ(S_OK, Wrap(Object(planId_).Get())->QueryInterface(IID_IKSDocument17, reinterpret_cast<void**>(&plan)));
  notAType = Folder(bId_);
  KsTestCallAs(kTestAlice, [&] { return plan->ChangeDocumentType(notAType.Get()); });
  EXPECT_EQ(std::string::npos, Text().find("_DOCUMENT_CHANGETYPE")) << Text();
}

// With document-type security a new document needs its type's creation privilege in the folder that takes it:
// bob's role in the secured folder lacks it for the type "Drawing", alice's holds it.
TEST_F(DocumentCopyRights, ANewDocumentNeedsItsTypesCreationPrivilegeInItsFolder) {
  DWORD typeCookie = 0;
  ASSERT_NO_FATAL_FAILURE(Register(kKsDocumentTypeClassId, &edm::CKSDocumentType::CreateClassInstance, &typeCookie));
  GUID typeId{};
  {
    ASSERT_NO_FATAL_FAILURE(Open());
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IUnknown> storeObject;
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, metaStore.Get(), &storeObject));
    ComPtr<IKSExtendedObject> store;
    ASSERT_EQ(S_OK, storeObject->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&store)));
    ASSERT_EQ(S_OK, store->SetAttribute(1, 0, BStr(u"_USE_DOCUMENTTYPE_SECURITY"), VariantValue(true).Get()))
        << Text();
    // The type: its class is the document class; its creation privilege goes to alice's role only.
    ComPtr<IKSObject> type = NewObject(u"KSDocumentType", u"Drawing");
    ASSERT_EQ(S_OK, type->PutInternalName(BStr(u"Drawing"))) << Text();
    ComPtr<IKSClass> documentClass;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument"), &documentClass)) << Text();
    ComPtr<IUnknown> classObject;
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, documentClass.Get(), &classObject));
    ComPtr<IKSObject> classFace;
    ASSERT_EQ(S_OK, classObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&classFace)));
    ASSERT_EQ(S_OK, type->AddRelation(nullptr, classFace.Get(), kKsDocumentClassLink, 1)) << Text();
    ASSERT_EQ(S_OK, type->GetID(&typeId));
    ComPtr<IKSRoleBasedSecurityDefinition> definition;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSRoleBasedSecurityDefinition,
                                              reinterpret_cast<void**>(&definition)));
    ComPtr<IKSPrivilege> privilege;
    ASSERT_EQ(S_OK, definition->CreatePrivilege(BStr(u"_DOCUMENT_TYPE_CREATE_Drawing"), BStr(u"Create Drawing"),
                                                &privilege))
        << Text();
    ComPtr<IKSUserRole> copiers;
    ASSERT_EQ(S_OK, definition->GetUserRole(BStr(u"Copiers"), &copiers)) << Text();
    ComPtr<IUnknown> roleObject, privilegeObject;
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, copiers.Get(), &roleObject));
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, privilege.Get(), &privilegeObject));
    ComPtr<IKSObject> role, granted;
    ASSERT_EQ(S_OK, roleObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&role)));
    ASSERT_EQ(S_OK, privilegeObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&granted)));
    ASSERT_EQ(S_OK, role->AddRelation(nullptr, granted.Get(), kKsRoleGrantLink, 0)) << Text();
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
  }
  const auto newDocumentAs = [&](uid_t uid) {
    EXPECT_NO_FATAL_FAILURE(OpenAs(uid));
    ComPtr<IKSFolder> folder;
    HRESULT hr = Folder(securedId_)->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&folder));
    ComPtr<IDispatch> type;
    if (SUCCEEDED(hr)) hr = Object(typeId)->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&type));
    ComPtr<IKSDocument> made;
    if (SUCCEEDED(hr)) hr = KsTestCallAs(uid, [&] { return folder->NewDocument(type.Get(), nullptr, &made); });
    const LONG filed = [&] {
      LONG count = -1;
      EXPECT_EQ(S_OK, Object(securedId_)->GetChildCount(kKsDocumentContainmentLink, &count)) << Text();
      return count;
    }();
    section_->Abort();
    return std::pair{hr, filed};
  };
  EXPECT_EQ((std::pair<HRESULT, LONG>(E_ACCESSDENIED, 1)), newDocumentAs(kTestBob)) << "the secured folder holds Plan only";
  // Alice's role lets her past the check (what the bare test type lets her make besides is not asked here).
  EXPECT_NE(E_ACCESSDENIED, newDocumentAs(kTestAlice).first) << Text();
  CoRevokeClassObject(typeCookie);
}

// A document deleted from a folder of the secured one comes back only for an account whose role there holds the
// undelete privilege.
TEST_F(DocumentCopyRights, AnAccountWithoutTheUndeletePrivilegeIsRefused) {
  ASSERT_NO_FATAL_FAILURE(Open());
  GUID innerId{};
  {
    ComPtr<IKSObject> inner = FolderIn(Object(securedId_).Get(), u"Inner");
    ASSERT_EQ(S_OK, inner->GetID(&innerId));
    ASSERT_EQ(S_OK, PutDescriptor(inner.Get(), kBothEdit)) << Text();
    ASSERT_EQ(S_OK, Object(securedId_)->RemoveChildByID(planId_, kKsDocumentContainmentLink)) << Text();
    ASSERT_EQ(S_OK, inner->AddRelation(nullptr, Object(planId_).Get(), kKsDocumentContainmentLink, 1)) << Text();
    ASSERT_EQ(S_OK, inner->RemoveChildByID(planId_, kKsDocumentContainmentLink)) << Text();
  }
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  BStr text;
  ASSERT_EQ(S_OK, section_->IdToString(planId_, &text));
  const auto undeleteAs = [&](uid_t uid) {
    EXPECT_NO_FATAL_FAILURE(OpenAs(uid));
    ComPtr<IKSFolder> folder;
    HRESULT hr = Folder(innerId)->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&folder));
    if (SUCCEEDED(hr)) hr = KsTestCallAs(uid, [&] { return folder->UnDeleteFSObject(text.Get()); });
    if (SUCCEEDED(hr)) hr = section_->Commit();
    return hr;
  };
  EXPECT_EQ(E_ACCESSDENIED, undeleteAs(kTestBob));
  EXPECT_NE(std::string::npos, Text().find("_DOCUMENT_UNDELETE")) << Text();
  EXPECT_EQ(S_OK, undeleteAs(kTestAlice)) << Text();
  ASSERT_NO_FATAL_FAILURE(OpenAs(kTestAlice));
  LONG parents = 0;
  ASSERT_EQ(S_OK, Object(planId_)->GetParentCount(kKsDocumentContainmentLink, &parents)) << Text();
  EXPECT_EQ(1, parents);
}

}  // namespace
