// Parts of hybrid documents made, attached, detached and converted through the document: each part an object of
// its own with its own name and content below its main document, a document attached handing its data to a part
// and leaving its folder, a part detached handing its data to a new document of the folder, the refusals before
// anything changes, and a failure partway that leaves the document and its parts as they were.
#include "document/CKSDocument.h"
#include "repository/CKSDocumentRepository.h"
#include "doctype/CKSDocumentTemplate.h"
#include "doctype/CKSDocumentType.h"
#include "folder/CKSFolder.h"
#include "worktemplate/CKSWorkPackageState.h"
#include "DocumentTestModel.h"
#include "EdmAccountsTest.h"
#include "EdmTestClassObjects.h"
#include "edm/KsChildLinks.h"
#include "edm/KsEdmCodes.h"
#include "document/KsFSObjectSwitches.h"
#include "workflow/KsWorkflowClasses.h"

#include <Base/WideString.h>
#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using edm::CKSDocument;
using edm::CKSFolder;

constexpr LONG kRead = 0;
constexpr LONG kWrite = 2;

class DocumentHybridParts : public DocumentModelTest {
 public:  // the cases of a table reach the fixture through a reference
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    // The object layer hands out stored objects as the vault server's; a new document needs its type, workflows
    // and vault.
    Register(&CKSDocument::CreateClassInstance, kKsDocumentClassId);
    Register(&CKSFolder::CreateClassInstance, kKsFolderClassId);
    Register(&edm::CKSDocumentType::CreateClassInstance, kKsDocumentTypeClassId);
    Register(&CKSDocumentRepository::CreateInstance, CLSID_KSDocumentRepository);
    edm::KsRegisterWorkflowClasses(cookies_);
    ASSERT_NO_FATAL_FAILURE(MakeTypes());
    {
      // The section's work is committed when it ends: no object of it may outlive it.
      ComPtr<IKSObject> other = FolderIn(rootFolder_.Get(), u"Other");
      mainId_ = UnderChange(DocumentIn(rootFolder_.Get(), u"Assembly").Get());
      plainId_ = UnderChange(DocumentIn(rootFolder_.Get(), u"Sheet").Get());
      otherId_ = UnderChange(DocumentIn(other.Get(), u"Sheet").Get());
      looseId_ = UnderChange(DocumentIn(other.Get(), u"Loose").Get());
      otherFolderId_ = GuidOf(other.Get());
    }
    ASSERT_NO_FATAL_FAILURE(BeforeUserContext());
    if (!continueInUserContext_) return;
    // Parts live in a context level of their document: the tests go on in the user's context.
    ASSERT_NO_FATAL_FAILURE(ContinueInUserContext());
  }
  // What a fixture built on this one does in the root section once the documents are made.
  virtual void BeforeUserContext() {}
  void TearDown() override {
    rootFolder_.Reset();
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    DocumentModelTest::TearDown();
  }
  void Register(CvCreateFunction create, REFCLSID clsid) { EdmTestServeClass(create, clsid, cookies_); }
  // The documents of the schema's document class are of the hybrid type "Drawing".
  void MakeTypes() {
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore));
    ComPtr<IKSClass> documentClass;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument").Get(), &documentClass)) << Text();
    ComPtr<IUnknown> classObject;
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, documentClass.Get(), &classObject));
    ComPtr<IKSObject> classFace;
    ASSERT_EQ(S_OK, classObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&classFace)));
    ComPtr<IKSObject> type = NewObject(u"KSDocumentType", u"Drawing");
    ASSERT_TRUE(type);
    drawingId_ = GuidOf(type.Get());
    ASSERT_EQ(S_OK, type->AddRelation(nullptr, classFace.Get(), kKsDocumentClassLink, 1)) << Text();
    ComPtr<IKSExtendedObject> values;
    ASSERT_EQ(S_OK, type->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&values)));
    ASSERT_EQ(S_OK, values->SetAttribute(1, 2, BStr(u"KSDocumentTypePropertySet._ISHYBRIDDOCTYPE"),
                                         VariantValue(static_cast<LONG>(1)).Get()))
        << Text();
  }

  // The document is under change by the caller, who may then write its content (and its parts').
  GUID UnderChange(IKSObject* object) {
    ComPtr<IKSExtendedObject> extended;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    EXPECT_EQ(S_OK, extended->SetAttribute(0, 4, BStr(u"KSDocumentWorkFlowPropertySet._STATUS"),
                                           VariantValue(static_cast<LONG>(16)).Get()))
        << Text();
    EXPECT_EQ(S_OK, extended->SetAttribute(0, 2, BStr(u"KSDocumentWorkFlowPropertySet._TODOPERSON"),
                                           VariantValue(User().c_str()).Get()))
        << Text();
    return GuidOf(object);
  }
  static GUID GuidOf(IKSObject* object) {
    GUID id{};
    EXPECT_EQ(S_OK, object->GetID(&id));
    return id;
  }
  ComPtr<IKSObject> Open(REFGUID id) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section_->OpenObject(id, &object)) << Text();
    return object;
  }
  ComPtr<IKSDocument> Document(REFGUID id) {
    ComPtr<IKSObject> object = Open(id);
    ComPtr<IKSDocument> document;
    if (object) { EXPECT_EQ(S_OK, CKSDocument::CreateInstance(nullptr, object.Get(), &document)) << Text(); }
    return document;
  }
  static ComPtr<IKSHybridDocument3> Hybrid(IKSDocument* document) {
    ComPtr<IKSHybridDocument3> hybrid;
    EXPECT_EQ(S_OK, document->QueryInterface(IID_IKSHybridDocument3, reinterpret_cast<void**>(&hybrid)));
    return hybrid;
  }
  static BStr IdOf(IKSDocument* document) {
    BStr id;
    EXPECT_EQ(S_OK, document->get_ID(&id)) << Text();
    return id;
  }
  static std::u16string NameOf(IKSDocument* document) {
    BStr name;
    EXPECT_EQ(S_OK, document->get_DisplayName(&name)) << Text();
    return Str(name);
  }
  // The hybrid kind and part count.
  static std::pair<LONG, LONG> Info(IKSDocument* document) {
    LONG kind = -1, parts = -1;
    EXPECT_EQ(S_OK, Hybrid(document)->GetHybridInfo(&kind, &parts)) << Text();
    return {kind, parts};
  }
  static void Write(IKSDocument* document, const std::string& text) {
    ComPtr<IUnknown> storage, stream;
    ASSERT_EQ(S_OK, document->get_ContentStorage(&storage)) << Text();
    ASSERT_EQ(S_OK, document->GetStream(storage.Get(), kWrite, &stream)) << Text();
    ComPtr<IStream> typed;
    ASSERT_EQ(S_OK, stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&typed)));
    ULONG written = 0;
    ASSERT_EQ(S_OK, typed->Write(text.data(), static_cast<ULONG>(text.size()), &written));
    ULARGE_INTEGER size{};
    size.QuadPart = text.size();
    ASSERT_EQ(S_OK, typed->SetSize(size));
  }
  static std::string Read(IKSDocument* document) {
    ComPtr<IUnknown> storage, stream;
    EXPECT_EQ(S_OK, document->get_ContentStorage(&storage)) << Text();
    HRESULT hr = document->GetStream(storage.Get(), kRead, &stream);
    if (hr == KSOM_E_NOSTORAGE) return "";
    EXPECT_EQ(S_OK, hr) << Text();
    ComPtr<IStream> typed;
    if (FAILED(hr) || FAILED(stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&typed)))) return "<none>";
    std::string text;
    char chunk[256];
    for (;;) {
      ULONG read = 0;
      if (FAILED(typed->Read(chunk, sizeof chunk, &read)) || read == 0) break;
      text.append(chunk, read);
    }
    return text;
  }
  static LONG DocumentCount(IKSObject* folder) {
    LONG count = -1;
    EXPECT_EQ(S_OK, folder->GetChildCount(kKsDocumentContainmentLink, &count)) << Text();
    return count;
  }
  // Whether a document of the folder, or a part of one, carries the name.
  static bool NameTaken(IKSObject* folder, const char16_t* name) {
    LONG found = 0;
    EXPECT_EQ(S_OK, folder->HasChildWithDisplayName(kKsDocumentContainmentLink, BStr(name).Get(), 0, nullptr, &found))
        << Text();
    return found != 0;
  }

  // The names of the document's parts, in their order.
  std::vector<std::u16string> PartNames(IKSDocument* document) {
    std::vector<std::u16string> names;
    ComPtr<IDispatch> parts;
    EXPECT_EQ(S_OK, Hybrid(document)->get_HybridParts(nullptr, 0, &parts)) << Text();
    ComPtr<IKSTableView> rows;
    if (!parts || FAILED(parts->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&rows)))) return names;
    LONG count = 0;
    EXPECT_EQ(S_OK, rows->get_RowCount(&count)) << Text();
    for (LONG row = 0; row < count; ++row) {
      BStr id;
      GUID guid{};
      EXPECT_EQ(S_OK, rows->GetRowIdText(row, &id)) << Text();
      EXPECT_EQ(S_OK, section_->IdFromString(id.Get(), &guid)) << Text();
      if (ComPtr<IKSDocument> part = Document(guid)) names.push_back(NameOf(part.Get()));
    }
    return names;
  }
  static ComPtr<IDispatch> Target(IKSObject* folder) {
    ComPtr<IDispatch> target;
    EXPECT_EQ(S_OK, folder->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&target)));
    return target;
  }
  static std::u16string PathOf(IKSDocument* document) {
    BStr path;
    EXPECT_EQ(S_OK, document->get_Path(&path)) << Text();
    return Str(path);
  }

  // A revisable document of the user's context named name in folder, under change by the user: a copy of it starts
  // its own workflow, as one of a new document does.
  GUID Revisable(IKSObject* folder, const char16_t* name) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section_->get_MetaStore(&metaStore));
    ComPtr<IKSClass> documentClass;
    EXPECT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument").Get(), &documentClass)) << Text();
    ComPtr<IUnknown> classObject;
    EXPECT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, documentClass.Get(), &classObject));
    ComPtr<IKSObject> classFace;
    EXPECT_EQ(S_OK, classObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&classFace)));
    GUID classId{};
    EXPECT_EQ(S_OK, classFace->GetID(&classId));
    constexpr LONG kRevisable = 0x10;
    ComPtr<IKSObject> document;
    EXPECT_EQ(S_OK, extended_->CreateObjectEx(classId, kRevisable, &document)) << Text();
    EXPECT_EQ(S_OK, document->PutDisplayName(BStr(name).Get())) << Text();
    EXPECT_EQ(S_OK, folder->AddRelation(nullptr, document.Get(), kKsDocumentContainmentLink, 1)) << Text();
    return UnderChange(document.Get());
  }
  // The names of the folder's documents and of their parts, sorted.
  std::vector<std::u16string> FolderNames(IKSObject* folder) {
    std::vector<GUID> ids;
    CKSError error;
    EXPECT_EQ(S_OK, edm::KsForEachChildLink(error, folder, kKsDocumentContainmentLink, edm::KsLinkView::Live,
                                            [&ids](const KSLINK& link) {
                                              ids.push_back(link.childId);
                                              return S_OK;
                                            }));
    std::vector<std::u16string> names;
    for (const GUID& id : ids) {
      ComPtr<IKSDocument> document = Document(id);
      if (!document) continue;
      names.push_back(NameOf(document.Get()));
      for (std::u16string& part : PartNames(document.Get())) names.push_back(std::move(part));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // No two of names are alike, as the folder compares names (case ignored).
  static bool Distinct(const std::vector<std::u16string>& names) {
    for (size_t i = 0; i < names.size(); ++i) {
      for (size_t j = i + 1; j < names.size(); ++j) {
        if (CvIEquals(names[i], names[j])) return false;
      }
    }
    return true;
  }

  // Goes on in a new section of the user's context, without committing this one's work.
  void Reopen() {
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
    ASSERT_EQ(S_OK, store_->OpenSection(BStr(u"").Get(), nullptr, 1, nullptr, 2, nullptr, &section_)) << Text();
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended_)));
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    ASSERT_EQ(S_OK, root->GetUniqueChild(kKsRootFolderLink, &rootFolder_)) << Text();
  }
  // A template of the vault whose content is text (none when empty).
  ComPtr<IDispatch> Template(const std::string& text) {
    ComPtr<IKSObject> object = NewObject(u"KSDocumentTemplate", nullptr);
    CKSError creator;
    ComPtr<IKSDocumentTemplate> made;
    EXPECT_EQ(S_OK, edm::CKSDocumentTemplate::CreateNew(creator, nullptr, object.Get(), rootFolder_.Get(),
                                                         u"Letter", &made))
        << Text();
    if (!made || text.empty()) return ComPtr<IDispatch>(made.Get());
    ComPtr<IUnknown> stream;
    EXPECT_EQ(S_OK, made->get_WritableContentStream(&stream)) << Text();
    ComPtr<IStream> typed;
    EXPECT_EQ(S_OK, stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&typed)));
    ULONG written = 0;
    if (typed) { EXPECT_EQ(S_OK, typed->Write(text.data(), static_cast<ULONG>(text.size()), &written)); }
    return ComPtr<IDispatch>(made.Get());
  }
  static BStr ObjectIdOf(IKSObject* object) {
    BStr id;
    EXPECT_EQ(S_OK, object->GetIDText(&id)) << Text();
    return id;
  }

  std::vector<DWORD> cookies_;
  GUID mainId_{}, plainId_{}, otherId_{}, looseId_{}, otherFolderId_{}, drawingId_{}, releasedId_{}, badNameId_{},
      classlessId_{};
  bool continueInUserContext_ = true;
};

using Kinds = std::pair<LONG, LONG>;

// A new part is a document of its own below the main document: its own name and content, the hybrid kinds on
// both, named in the folder without being filed there.
TEST_F(DocumentHybridParts, ANewPartIsADocumentOfItsOwnBelowItsMainDocument) {
  ComPtr<IKSDocument> main = Document(mainId_);
  ASSERT_NO_FATAL_FAILURE(Write(main.Get(), "main content"));
  ComPtr<IKSDocument> named, unnamed;
  ASSERT_EQ(S_OK, Hybrid(main.Get())->CreateHybridPart(BStr(u"Sheet 1").Get(), &named)) << Text();
  ASSERT_EQ(S_OK, Hybrid(main.Get())->CreateHybridPart(nullptr, &unnamed)) << Text();
  ASSERT_TRUE(named && unnamed);
  ASSERT_NO_FATAL_FAILURE(Write(named.Get(), "part content"));

  EXPECT_EQ((Kinds{1, 2}), Info(main.Get()));
  EXPECT_EQ((Kinds{2, 0}), Info(named.Get()));
  EXPECT_EQ(u"Sheet 1", NameOf(named.Get()));
  EXPECT_EQ(u"Hybrid Part Document", NameOf(unnamed.Get()));
  EXPECT_EQ(u"Assembly", NameOf(main.Get()));
  EXPECT_EQ("part content", Read(named.Get()));
  EXPECT_EQ("main content", Read(main.Get()));
  BStr mainOfPart;
  ASSERT_EQ(S_OK, Hybrid(named.Get())->get_MainPartID(&mainOfPart)) << Text();
  EXPECT_EQ(Str(IdOf(main.Get())), Str(mainOfPart));
  EXPECT_EQ(2, DocumentCount(rootFolder_.Get()));
  EXPECT_TRUE(NameTaken(rootFolder_.Get(), u"Sheet 1"));

  // Committed, the part is found again as a part of its document, with what it was given.
  const BStr partId = IdOf(named.Get());
  named.Reset();
  unnamed.Reset();
  main.Reset();
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  ASSERT_NO_FATAL_FAILURE(ContinueInUserContext());
  GUID id{};
  ASSERT_EQ(S_OK, section_->IdFromString(partId.Get(), &id));
  ComPtr<IKSDocument> part = Document(id);
  ASSERT_TRUE(part);
  EXPECT_EQ("part content", Read(part.Get()));
  EXPECT_EQ(u"Sheet 1", NameOf(part.Get()));
  EXPECT_EQ((Kinds{2, 0}), Info(part.Get()));
}

// A document attached as a part hands the new part its content and name and leaves its folder; from the same
// folder its name is no obstacle, since it leaves the folder before the part takes the name.
TEST_F(DocumentHybridParts, AnAttachedDocumentBecomesAPartAndLeavesItsFolder) {
  ComPtr<IKSDocument> main = Document(mainId_), loose = Document(looseId_), plain = Document(plainId_);
  ASSERT_NO_FATAL_FAILURE(Write(loose.Get(), "loose content"));
  ComPtr<IKSObject> other = Open(otherFolderId_);
  ComPtr<IKSDocument> part;
  ASSERT_EQ(S_OK, Hybrid(main.Get())->AttachPart(IdOf(loose.Get()).Get(), &part)) << Text();
  ASSERT_TRUE(part);
  EXPECT_EQ(u"Loose", NameOf(part.Get()));
  EXPECT_EQ("loose content", Read(part.Get()));
  EXPECT_EQ((Kinds{2, 0}), Info(part.Get()));
  EXPECT_EQ((Kinds{1, 1}), Info(main.Get()));
  EXPECT_EQ(1, DocumentCount(other.Get()));
  EXPECT_FALSE(NameTaken(other.Get(), u"Loose"));

  ASSERT_EQ(S_OK, Hybrid(main.Get())->AttachPart(IdOf(plain.Get()).Get(), nullptr)) << Text();
  EXPECT_EQ((Kinds{1, 2}), Info(main.Get()));
  EXPECT_EQ(1, DocumentCount(rootFolder_.Get()));
  EXPECT_TRUE(NameTaken(rootFolder_.Get(), u"Sheet"));
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

// Refusals change nothing: the document's parts, the folders and the transaction stay as they were.
TEST_F(DocumentHybridParts, AttachingIsRefusedBeforeAnythingChanges) {
  ComPtr<IKSDocument> main = Document(mainId_), plain = Document(plainId_), other = Document(otherId_);
  ComPtr<IKSDocument> partOfPlain;
  ASSERT_EQ(S_OK, Hybrid(plain.Get())->CreateHybridPart(BStr(u"Page").Get(), &partOfPlain)) << Text();
  const struct {
    const char* what;
    BStr id;
    HRESULT expected;
  } cases[] = {
      {"no ID", BStr(u""), E_INVALIDARG},
      {"the document itself", IdOf(main.Get()), E_INVALIDARG},
      {"a part", IdOf(partOfPlain.Get()), KSOM_E_NOTONSUBOBJECT},
      {"a document with parts", IdOf(plain.Get()), KSOM_E_CANNOTATTACHHYBRID},
      {"a name taken in this folder", IdOf(other.Get()), KSEDM_E_SUBPART_EXISTS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSDocument> part;
    EXPECT_EQ(c.expected, Hybrid(main.Get())->AttachPart(c.id.Get(), &part));
    EXPECT_FALSE(part);
  }
  EXPECT_EQ((Kinds{0, 0}), Info(main.Get()));
  EXPECT_EQ(2, DocumentCount(Open(otherFolderId_).Get()));
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

// A detached part hands a new document of the folder its content and name ("Copy of" it when the name is taken
// there); the new document is of the vault's default type unless another is given.
TEST_F(DocumentHybridParts, ADetachedPartBecomesADocumentOfTheFolder) {
  ComPtr<IKSDocument> main = Document(mainId_);
  ComPtr<IKSDocument> page, memo;
  ASSERT_EQ(S_OK, Hybrid(main.Get())->CreateHybridPart(BStr(u"Page").Get(), &page)) << Text();
  ASSERT_EQ(S_OK, Hybrid(main.Get())->CreateHybridPart(BStr(u"Memo").Get(), &memo)) << Text();
  ASSERT_NO_FATAL_FAILURE(Write(page.Get(), "page content"));
  DocumentIn(rootFolder_.Get(), u"Memo");
  EXPECT_EQ(KSOM_E_WASNOTMYCHILD, Hybrid(main.Get())->DetachPart(IdOf(Document(plainId_).Get()).Get(), nullptr,
                                                                  nullptr));
  EXPECT_EQ(E_INVALIDARG, Hybrid(main.Get())->DetachPart(BStr(u"").Get(), nullptr, nullptr));

  ComPtr<IKSDocument> detached, copy;
  ASSERT_EQ(S_OK, Hybrid(main.Get())->DetachPart(IdOf(page.Get()).Get(), nullptr, &detached)) << Text();
  ASSERT_TRUE(detached);
  EXPECT_EQ(u"Page", NameOf(detached.Get()));
  EXPECT_EQ("page content", Read(detached.Get()));
  EXPECT_EQ((Kinds{0, 0}), Info(detached.Get()));
  BStr typeName;
  ASSERT_EQ(S_OK, detached->get_DocumentTypeName(&typeName)) << Text();
  EXPECT_EQ(u"GenericDocument", Str(typeName));
  ASSERT_EQ(S_OK, Hybrid(main.Get())->DetachPart(IdOf(memo.Get()).Get(), nullptr, &copy)) << Text();
  EXPECT_EQ(u"Copy of Memo", NameOf(copy.Get()));
  EXPECT_EQ((Kinds{1, 0}), Info(main.Get()));
  EXPECT_EQ(5, DocumentCount(rootFolder_.Get()));
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

// The values that describe a document's file (its file type, where it was imported from, its archive flag) go with
// its content into the part it becomes, and from the part into the document it is detached as.
TEST_F(DocumentHybridParts, TheFileValuesGoWithTheContentIntoAPartAndBack) {
  edm::KsRereadFSObjectSwitches();  // imported-from paths are kept unless this state root says otherwise
  ComPtr<IKSDocument> main = Document(mainId_), loose = Document(looseId_);
  ASSERT_NO_FATAL_FAILURE(Write(loose.Get(), "loose content"));
  ASSERT_EQ(S_OK, loose->put_FileType(BStr(u"dwg").Get())) << Text();
  ASSERT_EQ(S_OK, loose->put_ImportedFrom(BStr(u"C:\\Work\\Loose.dwg").Get())) << Text();
  ASSERT_EQ(S_OK, loose->put_Archive(VARIANT_TRUE)) << Text();
  const auto fileValues = [](IKSDocument* document) {
    BStr fileType, importedFrom;
    VARIANT_BOOL archive = VARIANT_FALSE;
    EXPECT_EQ(S_OK, document->get_FileType(&fileType)) << Text();
    EXPECT_EQ(S_OK, document->get_ImportedFrom(&importedFrom)) << Text();
    EXPECT_EQ(S_OK, document->get_Archive(&archive)) << Text();
    return Str(fileType) + u"|" + Str(importedFrom) + (archive ? u"|archived" : u"|not archived");
  };
  const std::u16string expected = u"dwg|C:\\Work\\Loose.dwg|archived";
  ASSERT_EQ(expected, fileValues(loose.Get()));

  ComPtr<IKSDocument> part;
  ASSERT_EQ(S_OK, Hybrid(main.Get())->AttachPart(IdOf(loose.Get()).Get(), &part)) << Text();
  ASSERT_TRUE(part);
  EXPECT_EQ(expected, fileValues(part.Get()));
  // A part of its own carries none of them.
  ComPtr<IKSDocument> page;
  ASSERT_EQ(S_OK, Hybrid(main.Get())->CreateHybridPart(BStr(u"Page").Get(), &page)) << Text();
  EXPECT_EQ(u"||not archived", fileValues(page.Get()));

  ComPtr<IKSDocument> detached;
  ASSERT_EQ(S_OK, Hybrid(main.Get())->DetachPart(IdOf(part.Get()).Get(), nullptr, &detached)) << Text();
  ASSERT_TRUE(detached);
  EXPECT_EQ(u"Loose", NameOf(detached.Get()));
  EXPECT_EQ("loose content", Read(detached.Get()));
  EXPECT_EQ(expected, fileValues(detached.Get()));
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

// A document made hybrid keeps its former content in its first part and takes the template's.
TEST_F(DocumentHybridParts, ADocumentConvertedToHybridKeepsItsContentInItsFirstPart) {
  ComPtr<IKSDocument> main = Document(mainId_), plain = Document(plainId_);
  ASSERT_NO_FATAL_FAILURE(Write(main.Get(), "former content"));
  ComPtr<IDispatch> letter = Template("Dear reader,");
  ComPtr<IKSDocument> part;
  EXPECT_EQ(E_INVALIDARG, Hybrid(main.Get())->ConvertToHybrid(nullptr, &part));
  EXPECT_EQ(E_POINTER, Hybrid(main.Get())->ConvertToHybrid(letter.Get(), nullptr));
  ASSERT_EQ(S_OK, Hybrid(main.Get())->ConvertToHybrid(letter.Get(), &part)) << Text();
  ASSERT_TRUE(part);
  EXPECT_EQ("former content", Read(part.Get()));
  EXPECT_EQ("Dear reader,", Read(main.Get()));
  EXPECT_EQ((Kinds{1, 1}), Info(main.Get()));
  // A template without content leaves the document's as it was (here: none).
  ComPtr<IKSDocument> first;
  ASSERT_EQ(S_OK, Hybrid(plain.Get())->ConvertToHybrid(Template("").Get(), &first)) << Text();
  // The folder's first part took the plain name: a part's name is free among the documents and their parts.
  EXPECT_EQ(u"Hybrid Part Document (1)", NameOf(first.Get()));
  EXPECT_EQ("", Read(plain.Get()));
  EXPECT_EQ((Kinds{1, 1}), Info(plain.Get()));
}

// The list of a document's parts shows each part once, in the order the parts were given, and no longer a
// part that was deleted; a document without parts of its own (a plain one, or a part) has no list.
TEST_F(DocumentHybridParts, TheListOfPartsShowsTheDocumentsPartsInTheirOrder) {
  ComPtr<IKSDocument> main = Document(mainId_), loose = Document(looseId_), plain = Document(plainId_);
  // The parts' IDs as the list gives them, with the columns of the vault's common properties when asked.
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore));
  ComPtr<IKSPropertySet> common;
  ASSERT_EQ(S_OK, metaStore->GetPropertySet(BStr(u"CommonPropertySet").Get(), &common)) << Text();
  const auto listed = [&](IKSDocument* document, bool withColumns = false) {
    std::vector<std::u16string> ids;
    ComPtr<IDispatch> parts, columns;
    if (withColumns) { EXPECT_EQ(S_OK, common->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&columns))); }
    EXPECT_EQ(S_OK, Hybrid(document)->get_HybridParts(columns.Get(), 0, &parts)) << Text();
    if (!parts) return ids;
    ComPtr<IKSTableViewROCollection> collection;
    EXPECT_EQ(S_OK, parts->QueryInterface(IID_IKSTableViewROCollection, reinterpret_cast<void**>(&collection)));
    ComPtr<IKSTableView> rows;
    EXPECT_EQ(S_OK, parts->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&rows)));
    LONG count = -1;
    EXPECT_EQ(S_OK, rows->get_RowCount(&count)) << Text();
    for (LONG row = 0; row < count; ++row) {
      BStr id;
      EXPECT_EQ(S_OK, rows->GetRowIdText(row, &id)) << Text();
      ids.push_back(Str(id));
    }
    return ids;
  };
  EXPECT_EQ(E_POINTER, Hybrid(main.Get())->get_HybridParts(nullptr, 0, nullptr));
  EXPECT_TRUE(listed(main.Get()).empty());

  ComPtr<IKSDocument> first, second, third;
  ASSERT_EQ(S_OK, Hybrid(main.Get())->CreateHybridPart(BStr(u"First").Get(), &first)) << Text();
  ASSERT_EQ(S_OK, Hybrid(main.Get())->AttachPart(IdOf(loose.Get()).Get(), &second)) << Text();
  ASSERT_EQ(S_OK, Hybrid(main.Get())->CreateHybridPart(BStr(u"Third").Get(), &third)) << Text();
  const auto idOf = [](IKSDocument* document) { return Str(IdOf(document)); };
  EXPECT_EQ((std::vector<std::u16string>{idOf(first.Get()), idOf(second.Get()), idOf(third.Get())}),
            listed(main.Get()));
  ASSERT_EQ(S_OK, Hybrid(main.Get())->DeletePart(IdOf(second.Get()).Get())) << Text();
  EXPECT_EQ((std::vector<std::u16string>{idOf(first.Get()), idOf(third.Get())}), listed(main.Get()));
  EXPECT_EQ((std::vector<std::u16string>{idOf(first.Get()), idOf(third.Get())}), listed(main.Get(), true));
  EXPECT_TRUE(listed(plain.Get()).empty());
  EXPECT_TRUE(listed(first.Get()).empty());
}

// Where the vault takes changes through sub-work areas only, no part is made in its main area: each way to a new
// part is refused before it changes anything.
TEST_F(DocumentHybridParts, NoPartIsMadeWhereChangesGoThroughSubWorkAreas) {
  {
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    CKSError creator;
    ComPtr<IKSWorkPackageState> vault;
    ASSERT_EQ(S_OK, edm::CKSWorkPackageState::CreateAndInitialize(creator, nullptr, root.Get(), &vault)) << Text();
    ASSERT_EQ(S_OK, vault->put_RequireChangeThroughSubWP(VARIANT_TRUE)) << Text();
  }
  ComPtr<IKSDocument> main = Document(mainId_), loose = Document(looseId_);
  const struct {
    const char* what;
    std::function<HRESULT(IKSHybridDocument3*)> change;
  } cases[] = {
      {"a new part", [](IKSHybridDocument3* hybrid) {
         ComPtr<IKSDocument> part;
         return hybrid->CreateHybridPart(BStr(u"Page").Get(), &part);
       }},
      {"an attached document", [&](IKSHybridDocument3* hybrid) {
         return hybrid->AttachPart(IdOf(loose.Get()).Get(), nullptr);
       }},
      {"a conversion", [&](IKSHybridDocument3* hybrid) {
         ComPtr<IKSDocument> part;
         return hybrid->ConvertToHybrid(Template("text").Get(), &part);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KSEDM_E_USESUBWORKPACKAGE, c.change(Hybrid(main.Get()).Get()));
  }
  EXPECT_EQ((Kinds{0, 0}), Info(main.Get()));
  EXPECT_EQ(2, DocumentCount(Open(otherFolderId_).Get()));
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

// A change that fails after it began leaves nothing: the section's work is revoked and the document and its
// parts are found as they were.
TEST_F(DocumentHybridParts, AFailurePartwayLeavesTheDocumentAndItsPartsAsTheyWere) {
  {
    ComPtr<IKSDocument> main = Document(mainId_);
    ComPtr<IKSDocument> kept;
    ASSERT_EQ(S_OK, Hybrid(main.Get())->CreateHybridPart(BStr(u"Kept").Get(), &kept)) << Text();
    ComPtr<IKSObject> badName = DocumentIn(Open(otherFolderId_).Get(), u"bad/name");
    ComPtr<IKSObject> released = DocumentIn(rootFolder_.Get(), u"Released");
    // A type no document can be made of: no document class is linked under it.
    ComPtr<IKSObject> classless = NewObject(u"KSDocumentType", u"Classless");
    kept.Reset();
    main.Reset();
    releasedId_ = GuidOf(released.Get());
    badNameId_ = GuidOf(badName.Get());
    classlessId_ = GuidOf(classless.Get());
  }
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  ASSERT_NO_FATAL_FAILURE(ContinueInUserContext());
  const struct {
    const char* what;
    std::function<HRESULT(DocumentHybridParts&, IKSHybridDocument3*)> change;
  } cases[] = {
      {"a part named against the name rules",
       [](DocumentHybridParts&, IKSHybridDocument3* main) {
         ComPtr<IKSDocument> part;
         return main->CreateHybridPart(BStr(u"bad/name").Get(), &part);
       }},
      {"a document whose name the part cannot take",
       [](DocumentHybridParts& t, IKSHybridDocument3* main) {
         return main->AttachPart(ObjectIdOf(t.Open(t.badNameId_).Get()).Get(), nullptr);
       }},
      {"a part detached into a type that cannot be made",
       [](DocumentHybridParts& t, IKSHybridDocument3* main) {
         ComPtr<IKSDocument> part;
         EXPECT_EQ(S_OK, main->CreateHybridPart(BStr(u"Page").Get(), &part)) << Text();
         ComPtr<IDispatch> classless;
         EXPECT_EQ(S_OK, t.Open(t.classlessId_)->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&classless)));
         return main->DetachPart(IdOf(part.Get()).Get(), classless.Get(), nullptr);
       }},
      {"a document whose content may not change",
       [](DocumentHybridParts& t, IKSHybridDocument3*) {
         ComPtr<IKSDocument> part;
         return Hybrid(t.Document(t.releasedId_).Get())->ConvertToHybrid(t.Template("text").Get(), &part);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      ComPtr<IKSDocument> main = Document(mainId_);
      EXPECT_TRUE(FAILED(c.change(*this, Hybrid(main.Get()).Get())));
    }
    EXPECT_EQ(KSOM_E_REVOKED, section_->Commit());
    ASSERT_NO_FATAL_FAILURE(Reopen());
    ComPtr<IKSDocument> main = Document(mainId_), released = Document(releasedId_);
    EXPECT_EQ((Kinds{1, 1}), Info(main.Get()));
    EXPECT_EQ((Kinds{0, 0}), Info(released.Get()));
    EXPECT_EQ(3, DocumentCount(rootFolder_.Get()));
    EXPECT_EQ(3, DocumentCount(Open(otherFolderId_).Get()));
  }
}

constexpr LONG kRenameOnConflict = 8;
using Names = std::vector<std::u16string>;

// A hybrid document moved into another folder takes its parts along, and their names must be free there as its own
// is: a part's name taken there refuses the move before anything changes, unless the move may rename, which gives
// that part a free name and leaves the others and the document theirs.
TEST_F(DocumentHybridParts, AMovedHybridDocumentTakesItsPartsAlongUnderFreeNames) {
  ComPtr<IKSDocument> main = Document(mainId_);
  ComPtr<IKSDocument> page, loose;
  ASSERT_EQ(S_OK, Hybrid(main.Get())->CreateHybridPart(BStr(u"Page").Get(), &page)) << Text();
  ASSERT_EQ(S_OK, Hybrid(main.Get())->CreateHybridPart(BStr(u"Loose").Get(), &loose)) << Text();
  ComPtr<IKSObject> other = Open(otherFolderId_);
  ComPtr<IDispatch> there = Target(other.Get()), here = Target(rootFolder_.Get());

  EXPECT_EQ(KSEDM_E_FSOBJECTALREADYEXISTS, main->Move(there.Get()));
  EXPECT_EQ(KSEDM_E_FSOBJECTALREADYEXISTS, main->MoveEx(there.Get(), 0));
  EXPECT_EQ(2, DocumentCount(rootFolder_.Get()));
  EXPECT_EQ(2, DocumentCount(other.Get()));
  EXPECT_EQ((Names{u"Page", u"Loose"}), PartNames(main.Get()));
  EXPECT_EQ(u"\\Page", PathOf(page.Get()));

  ASSERT_EQ(S_OK, main->MoveEx(there.Get(), kRenameOnConflict)) << Text();
  EXPECT_EQ(1, DocumentCount(rootFolder_.Get()));
  EXPECT_EQ(3, DocumentCount(other.Get()));
  EXPECT_EQ(u"Assembly", NameOf(main.Get()));
  EXPECT_EQ((Names{u"Page", u"Copy of Loose"}), PartNames(main.Get()));
  EXPECT_EQ((Kinds{1, 2}), Info(main.Get()));
  EXPECT_EQ(u"\\Other\\Page", PathOf(page.Get()));
  EXPECT_TRUE(NameTaken(other.Get(), u"Copy of Loose"));
  EXPECT_FALSE(NameTaken(rootFolder_.Get(), u"Page"));

  // Back where nothing clashes, a plain move keeps every name.
  ASSERT_EQ(S_OK, main->Move(here.Get())) << Text();
  EXPECT_EQ(u"\\Page", PathOf(page.Get()));
  EXPECT_FALSE(NameTaken(other.Get(), u"Page"));
  ASSERT_EQ(S_OK, main->Move(there.Get())) << Text();
  // The section's work is committed when it ends: none of its objects may outlive it.
  page.Reset();
  loose.Reset();
  main.Reset();
  there.Reset();
  here.Reset();
  other.Reset();
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  ASSERT_NO_FATAL_FAILURE(ContinueInUserContext());
  main = Document(mainId_);
  EXPECT_EQ((Names{u"Page", u"Copy of Loose"}), PartNames(main.Get()));
  EXPECT_EQ(u"\\Other\\Assembly", PathOf(main.Get()));
  EXPECT_EQ(3, DocumentCount(Open(otherFolderId_).Get()));
}

// A hybrid document copied into another folder has copies of its parts below the copy, named there as the copy is:
// a taken name refuses the copy before anything is made, unless the copy may rename, which renames the copied part
// and never the source's. In the document's own folder the copy is named as a copy and has its parts as before.
TEST_F(DocumentHybridParts, ACopiedHybridDocumentHasCopiesOfItsPartsUnderFreeNames) {
  // A copy starts its own workflow: the source is a revisable document of the user's context, as a new one is.
  ComPtr<IKSObject> revisable;
  {
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore));
    ComPtr<IKSClass> documentClass;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument").Get(), &documentClass)) << Text();
    ComPtr<IUnknown> classObject;
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, documentClass.Get(), &classObject));
    ComPtr<IKSObject> classFace;
    ASSERT_EQ(S_OK, classObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&classFace)));
    GUID classId{};
    ASSERT_EQ(S_OK, classFace->GetID(&classId));
    constexpr LONG kRevisable = 0x10;
    ASSERT_EQ(S_OK, extended_->CreateObjectEx(classId, kRevisable, &revisable)) << Text();
    ASSERT_EQ(S_OK, revisable->PutDisplayName(BStr(u"Frame").Get())) << Text();
    ASSERT_NO_FATAL_FAILURE(File(rootFolder_.Get(), revisable.Get(), kKsDocumentContainmentLink));
    UnderChange(revisable.Get());
  }
  ComPtr<IKSDocument> main = Document(GuidOf(revisable.Get()));
  ComPtr<IKSDocument> page, loose;
  ASSERT_EQ(S_OK, Hybrid(main.Get())->CreateHybridPart(BStr(u"Page").Get(), &page)) << Text();
  ASSERT_EQ(S_OK, Hybrid(main.Get())->CreateHybridPart(BStr(u"Loose").Get(), &loose)) << Text();
  ASSERT_NO_FATAL_FAILURE(Write(page.Get(), "page content"));
  ComPtr<IKSObject> other = Open(otherFolderId_);
  ComPtr<IDispatch> there = Target(other.Get()), here = Target(rootFolder_.Get());

  ComPtr<IDispatch> refused;
  EXPECT_EQ(KSEDM_E_FSOBJECTALREADYEXISTS, main->CopyEx(there.Get(), 0, &refused));
  EXPECT_FALSE(refused);
  EXPECT_EQ(2, DocumentCount(other.Get()));

  ComPtr<IDispatch> made;
  ASSERT_EQ(S_OK, main->CopyEx(there.Get(), kRenameOnConflict, &made)) << Text();
  ComPtr<IKSDocument> copy;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&copy)));
  EXPECT_EQ(u"Frame", NameOf(copy.Get()));
  EXPECT_EQ((Kinds{1, 2}), Info(copy.Get()));
  EXPECT_EQ((Names{u"Page", u"Copy of Loose"}), PartNames(copy.Get()));
  EXPECT_EQ((Names{u"Page", u"Loose"}), PartNames(main.Get()));
  EXPECT_EQ(3, DocumentCount(other.Get()));
  EXPECT_TRUE(NameTaken(other.Get(), u"Copy of Loose"));

  ComPtr<IDispatch> sibling;
  ASSERT_EQ(S_OK, main->CopyEx(here.Get(), 0, &sibling)) << Text();
  ComPtr<IKSDocument> second;
  ASSERT_EQ(S_OK, sibling->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&second)));
  EXPECT_EQ(u"Copy of Frame", NameOf(second.Get()));
  EXPECT_EQ((Kinds{1, 2}), Info(second.Get()));
  EXPECT_EQ(4, DocumentCount(rootFolder_.Get()));
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

// Every name a hybrid document brings into a folder by a move or copy is unique there: a name a part keeps or one
// given in the same move or copy counts as taken, for the other parts and for the document, as a name in the
// folder does. A copy in the document's own folder names its parts as copies there, as it names itself. A refusal
// changes nothing.
TEST_F(DocumentHybridParts, EveryNameAMovedOrCopiedHybridDocumentBringsIsUniqueInTheFolder) {
  enum class Action { Move, CopyElsewhere, CopyInOwnFolder };
  const struct {
    const char* what;
    Action action;
    LONG flags;
    const char16_t* name;
    Names parts;
    Names held;  // the documents the target folder holds already
    HRESULT expected;
    const char16_t* newName = nullptr;
    Names newParts = {};
  } cases[] = {
      {"a move with a part's name taken", Action::Move, 0, u"Frame", {u"A", u"Copy of A"}, {u"A"},
       KSEDM_E_FSOBJECTALREADYEXISTS},
      {"a move renaming a part into the name another part keeps", Action::Move, kRenameOnConflict, u"Frame",
       {u"A", u"Copy of A"}, {u"A"}, S_OK, u"Frame", {u"Copy (1) of A", u"Copy of A"}},
      {"a move renaming the document into the name a part keeps", Action::Move, kRenameOnConflict, u"B",
       {u"Copy of B"}, {u"B"}, S_OK, u"Copy (1) of B", {u"Copy of B"}},
      {"a copy with a part's name taken", Action::CopyElsewhere, 0, u"Frame", {u"A", u"Copy of A"}, {u"A"},
       KSEDM_E_FSOBJECTALREADYEXISTS},
      {"a copy renaming a part into the name another part keeps", Action::CopyElsewhere, kRenameOnConflict, u"Frame",
       {u"A", u"Copy of A"}, {u"A"}, S_OK, u"Frame", {u"Copy (1) of A", u"Copy of A"}},
      {"a copy renaming the document into the name a part keeps", Action::CopyElsewhere, kRenameOnConflict, u"B",
       {u"Copy of B"}, {u"B"}, S_OK, u"Copy (1) of B", {u"Copy of B"}},
      {"a copy in the own folder", Action::CopyInOwnFolder, 0, u"Frame", {u"A", u"Copy of A", u"Copy (1) of A"}, {},
       S_OK, u"Copy of Frame", {u"Copy (2) of A", u"Copy of Copy of A", u"Copy of Copy (1) of A"}},
      {"a copy in the own folder asked to rename", Action::CopyInOwnFolder, kRenameOnConflict, u"A", {u"Copy of A"},
       {}, S_OK, u"Copy (1) of A", {u"Copy of Copy of A"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string suffix = std::u16string(1, static_cast<char16_t>(u'0' + n++));
    ComPtr<IKSObject> from = FolderIn(rootFolder_.Get(), (u"From " + suffix).c_str());
    ComPtr<IKSObject> to =
        c.action == Action::CopyInOwnFolder ? from : FolderIn(rootFolder_.Get(), (u"To " + suffix).c_str());
    for (const std::u16string& held : c.held) DocumentIn(to.Get(), held.c_str());
    ComPtr<IKSDocument> main = Document(Revisable(from.Get(), c.name));
    ASSERT_TRUE(main);
    for (const std::u16string& name : c.parts) {
      ComPtr<IKSDocument> part;
      ASSERT_EQ(S_OK, Hybrid(main.Get())->CreateHybridPart(BStr(name.c_str()).Get(), &part)) << Text();
    }
    const Names before = FolderNames(from.Get()), heldBefore = FolderNames(to.Get());

    ComPtr<IDispatch> made;
    const HRESULT hr = c.action == Action::Move ? main->MoveEx(Target(to.Get()).Get(), c.flags)
                                                : main->CopyEx(Target(to.Get()).Get(), c.flags, &made);
    ASSERT_EQ(c.expected, hr) << Text();
    if (FAILED(hr)) {
      EXPECT_FALSE(made);
      EXPECT_EQ(before, FolderNames(from.Get()));
      EXPECT_EQ(heldBefore, FolderNames(to.Get()));
      EXPECT_EQ(c.parts, PartNames(main.Get()));
      continue;
    }
    ComPtr<IKSDocument> result = main;
    if (made) {
      ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&result)));
    }
    EXPECT_EQ(c.newName, NameOf(result.Get()));
    EXPECT_EQ(c.newParts, PartNames(result.Get()));
    Names expected = heldBefore;
    expected.insert(expected.end(), c.newParts.begin(), c.newParts.end());
    expected.push_back(c.newName);
    std::sort(expected.begin(), expected.end());
    const Names after = FolderNames(to.Get());
    EXPECT_EQ(expected, after);
    EXPECT_TRUE(Distinct(after));
    if (c.action == Action::Move) {
      EXPECT_TRUE(FolderNames(from.Get()).empty());
    } else {
      // The source keeps its names.
      EXPECT_EQ(c.name, NameOf(main.Get()));
      EXPECT_EQ(c.parts, PartNames(main.Get()));
    }
  }
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

// The vault's repository, listening to the section, checks the parts' names once more as a moved document is linked
// into its new folder: the names the move gave them pass. Asked directly, that check refuses a part's name taken in
// the folder, or with renaming allowed gives the part a free one.
TEST_F(DocumentHybridParts, TheRepositoryListeningToTheSectionChecksTheNamesOfAMovedDocumentsParts) {
  ComPtr<CKSDocumentRepository> repository;
  repository.Attach(new CKSDocumentRepository(nullptr));
  ASSERT_EQ(S_OK, repository->InitializeSection(section_.Get())) << Text();
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IKSSectionEventSinkHost, &point));
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, point->Advise(static_cast<IKSDocumentRepository31*>(repository.Get()), &cookie));
  {
    ComPtr<IKSDocument> main = Document(mainId_);
    ComPtr<IKSDocument> page, loose;
    ASSERT_EQ(S_OK, Hybrid(main.Get())->CreateHybridPart(BStr(u"Page").Get(), &page)) << Text();
    ASSERT_EQ(S_OK, Hybrid(main.Get())->CreateHybridPart(BStr(u"Loose").Get(), &loose)) << Text();
    ComPtr<IDispatch> there = Target(Open(otherFolderId_).Get());
    EXPECT_EQ(KSEDM_E_FSOBJECTALREADYEXISTS, main->Move(there.Get()));
    ASSERT_EQ(S_OK, main->MoveEx(there.Get(), kRenameOnConflict)) << Text();
    EXPECT_EQ((Names{u"Page", u"Copy of Loose"}), PartNames(main.Get()));

    DocumentIn(rootFolder_.Get(), u"Page");
    ComPtr<IInternalKSFSObject> check;
    ASSERT_EQ(S_OK, main->QueryInterface(IID_IInternalKSFSObject, reinterpret_cast<void**>(&check)));
    EXPECT_EQ(KSEDM_E_FSOBJECTALREADYEXISTS, check->CheckHybridPartNames(main.Get(), rootFolder_.Get(), 0));
    EXPECT_EQ((Names{u"Page", u"Copy of Loose"}), PartNames(main.Get()));
    EXPECT_EQ(S_OK, check->CheckHybridPartNames(main.Get(), rootFolder_.Get(), 1)) << Text();
    EXPECT_EQ((Names{u"Copy of Page", u"Copy of Loose"}), PartNames(main.Get()));
  }
  EXPECT_EQ(S_OK, point->Unadvise(cookie));
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

// Alice may do everything in the vault. Bob may only view it, except the document "Sheet" and the folder "Shared"
// with its document "Mine", which he may change. Each change bob may not make is refused and leaves the documents
// as they were: a part of a document he may only view, and a part made of a document he may only view, even for a
// document he may change.
class DocumentHybridPartsRights : public EdmAccountsTest<DocumentHybridParts> {
 public:
  void BeforeUserContext() override {
    continueInUserContext_ = false;
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSMetaStore2> switches;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&switches)));
    ASSERT_EQ(S_OK, switches->put_UseRoleBasedSecurity(VARIANT_FALSE)) << Text();
    ComPtr<IKSObject> root, shared = FolderIn(rootFolder_.Get(), u"Shared");
    ComPtr<IKSObject> mine = DocumentIn(shared.Get(), u"Mine");
    mineId_ = GuidOf(mine.Get());
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    for (const GUID& id : {mainId_, otherId_, looseId_, otherFolderId_}) {
      ASSERT_EQ(S_OK, PutDescriptor(Open(id).Get(), kAliceAllBobViews)) << Text();
    }
    for (IKSObject* object : {root.Get(), rootFolder_.Get()}) {
      ASSERT_EQ(S_OK, PutDescriptor(object, kAliceAllBobViews)) << Text();
    }
    ComPtr<IKSObject> plain = Open(plainId_);
    for (IKSObject* object : {plain.Get(), shared.Get(), mine.Get()}) {
      ASSERT_EQ(S_OK, PutDescriptor(object, kBothAll)) << Text();
    }
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();  // the work is committed when the section ends
  }
  // The change asked as uid of the document documentId in a section of uid's own user context, committed when it
  // succeeds; with committed, committed whatever the change answered, and the commit's answer kept there.
  HRESULT ChangeAs(uid_t uid, REFGUID documentId, const std::function<HRESULT(IKSHybridDocument3*)>& change,
                   HRESULT* committed = nullptr) {
    ComPtr<IKSSection> section;
    HRESULT hr = KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 1, nullptr, 2, nullptr, &section);
    });
    if (FAILED(hr)) return hr;
    ComPtr<IKSObject> object;
    ComPtr<IKSDocument> document;
    if (FAILED(hr = section->OpenObject(documentId, &object))) return hr;
    if (FAILED(hr = CKSDocument::CreateInstance(nullptr, object.Get(), &document))) return hr;
    hr = KsTestCallAs(uid, [&] { return change(Hybrid(document.Get()).Get()); });
    document.Reset();
    object.Reset();
    if (committed) *committed = section->Commit();
    if (SUCCEEDED(hr) && !committed) hr = section->Commit();
    return hr;
  }
  LONG PartsAsAlice(REFGUID documentId) {
    LONG parts = -1;
    EXPECT_EQ(S_OK, ChangeAs(kTestAlice, documentId, [&](IKSHybridDocument3* document) {
      LONG kind = 0;
      return document->GetHybridInfo(&kind, &parts);
    })) << Text();
    return parts;
  }

  static constexpr char16_t kAliceAllBobViews[] =
      u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;S-1-22-1-{1})";
  static constexpr char16_t kBothAll[] = u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;GA;;;S-1-22-1-{1})";
  GUID mineId_{};
};

TEST_F(DocumentHybridPartsRights, AViewerChangesNoPartsAndGivesNoDocumentToThem) {
  const auto create = [](IKSHybridDocument3* document) {
    ComPtr<IKSDocument> part;
    return document->CreateHybridPart(BStr(u"Page").Get(), &part);
  };
  const auto attach = [](REFGUID id) {
    return [text = BStr(CvGuidToString(id).c_str())](IKSHybridDocument3* document) {
      return document->AttachPart(text.Get(), nullptr);
    };
  };
  EXPECT_EQ(E_ACCESSDENIED, ChangeAs(kTestBob, mainId_, create)) << Text();
  // Refused before anything was written: bob's transaction is still whole.
  HRESULT committed = E_FAIL;
  EXPECT_EQ(E_ACCESSDENIED, ChangeAs(kTestBob, plainId_, attach(looseId_), &committed)) << Text();
  EXPECT_EQ(S_OK, committed);
  EXPECT_EQ(0, PartsAsAlice(mainId_));
  EXPECT_EQ(0, PartsAsAlice(plainId_));
  EXPECT_EQ(S_OK, ChangeAs(kTestBob, plainId_, attach(mineId_))) << Text();
  EXPECT_EQ(S_OK, ChangeAs(kTestAlice, mainId_, create)) << Text();
  EXPECT_EQ(S_OK, ChangeAs(kTestAlice, mainId_, attach(looseId_))) << Text();
  EXPECT_EQ(2, PartsAsAlice(mainId_));
}

}  // namespace
