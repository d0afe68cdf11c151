// New documents as clients make them, through the folder and the repository: one made from a document template
// takes the template's content byte for byte and is named after its type with the template's extension; what is
// no template, or a template bound to nothing, makes no document. A document of a hybrid document type starts as
// a main document that holds no part yet.
#include "EdmTestClassObjects.h"
#include "QueryAs.h"
#include "document/CKSDocument.h"
#include "repository/CKSDocumentRepository.h"
#include "doctype/CKSDocumentTemplate.h"
#include "doctype/CKSDocumentType.h"
#include "folder/CKSFolder.h"
#include "DocumentTestModel.h"
#include "edm/KsEdmCodes.h"
#include "workflow/KsWorkflowClasses.h"

#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsDocumentType.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using edm::CKSFolder;

constexpr LONG kRead = 0;
constexpr LONG kWrite = 2;
constexpr LONG kNewState = 16;

class DocumentCreation : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    // The object layer hands out stored objects as the vault server's wrappers.
    Register(&edm::CKSDocument::CreateClassInstance, kKsDocumentClassId);
    Register(&CKSFolder::CreateClassInstance, kKsFolderClassId);
    Register(&edm::CKSDocumentType::CreateClassInstance, kKsDocumentTypeClassId);
    Register(&edm::CKSDocumentTemplate::CreateClassInstance, kKsDocumentTemplateClassId);
    Register(&CKSDocumentRepository::CreateInstance, CLSID_KSDocumentRepository);
    edm::KsRegisterWorkflowClasses(cookies_);
    {  // the objects of the first section go with it
      ComPtr<IKSObject> folder = FolderIn(rootFolder_.Get(), u"A");
      ASSERT_EQ(S_OK, folder->GetID(&folderId_));
      // One type for the schema's one document class: a document finds its type by its class.
      ASSERT_NO_FATAL_FAILURE(MakeType(u"Drawing", hybridType_, &drawingId_));
    }
    // Documents are made in the caller's own context.
    ASSERT_NO_FATAL_FAILURE(ContinueInUserContext());
    ASSERT_NO_FATAL_FAILURE(Bind());
  }
  void TearDown() override {
    Forget();
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    DocumentModelTest::TearDown();
  }
  void Register(CvCreateFunction create, REFCLSID clsid) { EdmTestServeClass(create, clsid, cookies_); }
  // A document type: an object of the type class with the schema's document class linked under it.
  void MakeType(const char16_t* name, bool hybrid, GUID* id) {
    ComPtr<IKSObject> type = NewObject(u"KSDocumentType", name);
    ASSERT_TRUE(type);
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument"), &cls)) << Text();
    ComPtr<IUnknown> classObject;
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, cls.Get(), &classObject));
    ComPtr<IKSObject> classFace = As<IKSObject>(classObject.Get(), IID_IKSObject);
    ASSERT_EQ(S_OK, type->AddRelation(nullptr, classFace.Get(), kKsDocumentClassLink, 1)) << Text();
    if (hybrid) {
      ComPtr<IKSExtendedObject> values = As<IKSExtendedObject>(type.Get(), IID_IKSExtendedObject);
      ASSERT_EQ(S_OK, values->SetAttribute(1, 2, BStr(u"KSDocumentTypePropertySet._ISHYBRIDDOCTYPE"),
                                           VariantValue(static_cast<LONG>(1)).Get()))
          << Text();
    }
    ASSERT_EQ(S_OK, type->GetID(id));
  }
  void Forget() {
    folder_.Reset();
    repository_.Reset();
  }
  // The folder and the repository over the present section.
  void Bind() {
    Forget();
    ComPtr<IKSObject> folder;
    ASSERT_EQ(S_OK, section_->OpenObject(folderId_, &folder)) << Text();
    ASSERT_EQ(S_OK, CKSFolder::WrapObject(nullptr, folder.Get(), &folder_)) << Text();
    repository_.Attach(new CKSDocumentRepository(nullptr));
    ASSERT_EQ(S_OK, repository_->InitializeSection(section_.Get())) << Text();
  }
  // The type's model object, as clients hand it over.
  ComPtr<IDispatch> Type(REFGUID id) {
    ComPtr<IKSObject> type;
    EXPECT_EQ(S_OK, section_->OpenObject(id, &type)) << Text();
    ComPtr<IDispatch> model;
    if (type) {
      EXPECT_EQ(S_OK, type->GetTypedObject(&model)) << Text();
    }
    return model;
  }
  // A new template of the type with that extension (null: none set) and content (null: never written).
  ComPtr<IDispatch> Template(REFGUID typeId, const char16_t* name, const char16_t* extension,
                             const std::string* content) {
    ComPtr<IKSDocumentType> type = As<IKSDocumentType>(Type(typeId).Get(), IID_IKSDocumentType);
    ComPtr<IDispatch> made;
    if (type) {
      EXPECT_EQ(S_OK, type->NewDocumentTemplate(BStr(name).Get(), &made)) << Text();
    }
    ComPtr<IKSDocumentTemplate3> typed = As<IKSDocumentTemplate3>(made.Get(), IID_IKSDocumentTemplate3);
    if (!typed) return nullptr;
    if (extension) {
      EXPECT_EQ(S_OK, typed->put_DefaultExtension(BStr(extension).Get())) << Text();
    }
    if (!content) return made;
    ComPtr<IUnknown> stream;
    EXPECT_EQ(S_OK, typed->get_WritableContentStream(&stream)) << Text();
    ComPtr<IStream> out = As<IStream>(stream.Get(), IID_IStream);
    ULONG written = 0;
    if (out) {
      EXPECT_EQ(S_OK, out->Write(content->data(), static_cast<ULONG>(content->size()), &written));
    }
    EXPECT_EQ(content->size(), written);
    return made;
  }
  // The document's content ("<none>" when it has no stream).
  static std::string Read(IKSDocument* document) {
    ComPtr<IUnknown> storage, stream;
    EXPECT_EQ(S_OK, document->get_ContentStorage(&storage)) << Text();
    const HRESULT hr = document->GetStream(storage.Get(), kRead, &stream);
    if (hr == KSOM_E_NOSTORAGE) return "<none>";
    EXPECT_EQ(S_OK, hr) << Text();
    ComPtr<IStream> in = As<IStream>(stream.Get(), IID_IStream);
    std::string text;
    char chunk[4096];
    for (ULONG read = 0; in && SUCCEEDED(in->Read(chunk, sizeof chunk, &read)) && read > 0;) text.append(chunk, read);
    return text;
  }
  static std::u16string NameOf(IKSDocument* document) {
    BStr name;
    EXPECT_EQ(S_OK, document->get_DisplayName(&name)) << Text();
    return Str(name);
  }
  LONG DocumentCount() {
    LONG count = -1;
    EXPECT_EQ(S_OK, folder_->GetDocumentCount(0, &count)) << Text();
    return count;
  }
  // The hybrid kind and part count.
  static std::pair<LONG, LONG> Info(IKSDocument* document) {
    ComPtr<IKSHybridDocument3> hybrid = As<IKSHybridDocument3>(document, IID_IKSHybridDocument3);
    LONG kind = -1, parts = -1;
    if (hybrid) {
      EXPECT_EQ(S_OK, hybrid->GetHybridInfo(&kind, &parts)) << Text();
    }
    return {kind, parts};
  }

  // The two ways clients make a document in the folder: the folder's own creation and the repository's import
  // (which goes to the folder model without the folder's object).
  using Make = std::function<HRESULT(IDispatch* type, IDispatch* documentTemplate, IKSDocument** made)>;
  struct Path {
    const char* what;
    Make make;
  };
  std::vector<Path> Paths() {
    return {
        {"the folder's NewDocument",
         [this](IDispatch* type, IDispatch* documentTemplate, IKSDocument** made) {
           return folder_->NewDocument(type, documentTemplate, made);
         }},
        {"the repository's ImportDocument",
         [this](IDispatch* type, IDispatch* documentTemplate, IKSDocument** made) {
           ComPtr<IDispatch> document;
           const HRESULT hr =
               repository_->ImportDocument(folder_.Get(), type, kNewState, documentTemplate, &document);
           *made = As<IKSDocument>(document.Get(), IID_IKSDocument).Detach();
           return hr;
         }},
    };
  }

  std::vector<DWORD> cookies_;
  bool hybridType_ = false;
  GUID folderId_{}, drawingId_{};
  ComPtr<IKSFolder> folder_;
  ComPtr<CKSDocumentRepository> repository_;
};

// A document made from a template holds the template's content byte for byte (across more than one chunk of the
// copy, with zero and high bytes) and its name ends in the template's extension, with or without the template's
// period; a template without content gives an empty document, and one without an extension the type's name. Its
// type is no hybrid type: it is a plain document.
TEST_F(DocumentCreation, ADocumentFromATemplateTakesItsContentAndExtension) {
  std::string large(70 * 1024 + 3, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 256);
  const std::string small("LINE\0\x01\xff", 7);
  const struct Case {
    const char16_t* extension;
    const std::string* content;
    const char16_t* name;
    std::string expected;
  } cases[] = {
      {u".dwg", &large, u"Drawing.dwg", large},
      {u"dwg", &small, u"Drawing.dwg", small},
      {u"dwg", nullptr, u"Drawing.dwg", "<none>"},
      {nullptr, &small, u"Drawing", small},
  };
  int n = 0;
  for (const Path& path : Paths()) {
    for (const Case& c : cases) {
      const std::u16string templateName = u"Template " + std::u16string(1, static_cast<char16_t>(u'a' + n));
      SCOPED_TRACE(std::string(path.what) + ", case " + std::to_string(n++));
      ComPtr<IDispatch> documentTemplate = Template(drawingId_, templateName.c_str(), c.extension, c.content);
      ASSERT_TRUE(documentTemplate);
      ComPtr<IKSDocument> document;
      ASSERT_EQ(S_OK, path.make(Type(drawingId_).Get(), documentTemplate.Get(), &document)) << Text();
      ASSERT_TRUE(document);
      EXPECT_EQ(c.name, NameOf(document.Get()));
      EXPECT_EQ(c.expected, Read(document.Get()));
      EXPECT_EQ((std::pair<LONG, LONG>{0, 0}), Info(document.Get()));  // the type is no hybrid type
      LONG size = -1;
      ASSERT_EQ(S_OK, document->get_Size(&size)) << Text();
      EXPECT_EQ(c.content ? static_cast<LONG>(c.content->size()) : 0, size);
      // Out of the way of the next case's name.
      ASSERT_EQ(S_OK, document->put_DisplayName(BStr(u"Made " + templateName).Get())) << Text();
    }
  }

  // Committed, the content is the document's own: it outlives the template's change.
  ComPtr<IDispatch> letter = Template(drawingId_, u"Letter", u"txt", &small);
  ComPtr<IKSDocument> made;
  ASSERT_EQ(S_OK, folder_->NewDocument(Type(drawingId_).Get(), letter.Get(), &made)) << Text();
  BStr id;
  ASSERT_EQ(S_OK, made->get_ID(&id)) << Text();
  ComPtr<IUnknown> templateStream;
  ASSERT_EQ(S_OK, As<IKSDocumentTemplate3>(letter.Get(), IID_IKSDocumentTemplate3)
                      ->get_WritableContentStream(&templateStream))
      << Text();
  ULONG written = 0;
  ASSERT_EQ(S_OK, As<IStream>(templateStream.Get(), IID_IStream)->Write("changed", 7, &written));
  made.Reset();
  letter.Reset();
  templateStream.Reset();
  Forget();
  ASSERT_NO_FATAL_FAILURE(ContinueInUserContext());
  ASSERT_NO_FATAL_FAILURE(Bind());
  GUID madeId{};
  ASSERT_EQ(S_OK, section_->IdFromString(id.Get(), &madeId)) << Text();
  ComPtr<IKSObject> object;
  ASSERT_EQ(S_OK, section_->OpenObject(madeId, &object)) << Text();
  ComPtr<IKSDocument> reopened;
  ASSERT_EQ(S_OK, edm::CKSDocument::CreateInstance(nullptr, object.Get(), &reopened)) << Text();
  EXPECT_EQ(u"Drawing.txt", NameOf(reopened.Get()));
  EXPECT_EQ(small, Read(reopened.Get()));
  EXPECT_EQ(9, DocumentCount());
}

// Documents from one template in one folder are all made: the template's name first, then free names after the
// type, as for documents without a template.
TEST_F(DocumentCreation, DocumentsFromOneTemplateInOneFolderAreNamedApart) {
  const std::string content("x");
  ComPtr<IDispatch> documentTemplate = Template(drawingId_, u"Plan", u"dwg", &content);
  for (const char16_t* expected : {u"Drawing.dwg", u"Drawing (1)", u"Drawing (2)"}) {
    ComPtr<IKSDocument> document;
    ASSERT_EQ(S_OK, folder_->NewDocument(Type(drawingId_).Get(), documentTemplate.Get(), &document)) << Text();
    EXPECT_EQ(expected, NameOf(document.Get()));
    EXPECT_EQ(content, Read(document.Get()));
  }
  EXPECT_EQ(3, DocumentCount());
}

// A new document is named after its type where no document and no subfolder of its folder has that name; a
// document of the name has it numbered, a subfolder of the name refuses the document (the numbering counts the
// folder's documents only), and a refused document leaves nothing behind.
TEST_F(DocumentCreation, ANewDocumentsNameIsFreeAmongTheFoldersDocumentsAndSubfolders) {
  ComPtr<IKSObject> parent;
  ASSERT_EQ(S_OK, section_->OpenObject(folderId_, &parent)) << Text();
  const struct {
    const char* what;
    std::function<void(IKSObject*)> fill;
    HRESULT expected;
    const char16_t* name;
  } cases[] = {
      {"nothing of the type's name", [](IKSObject*) {}, S_OK, u"Drawing"},
      {"a document of the type's name", [this](IKSObject* f) { DocumentIn(f, u"Drawing"); }, S_OK, u"Drawing (1)"},
      {"documents of the type's name, numbered",
       [this](IKSObject* f) {
         DocumentIn(f, u"Drawing");
         DocumentIn(f, u"Drawing (1)");
       },
       S_OK, u"Drawing (2)"},
      {"a subfolder of the type's name", [this](IKSObject* f) { FolderIn(f, u"Drawing"); },
       KSEDM_E_FSOBJECTALREADYEXISTS, nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSObject> folder = FolderIn(parent.Get(), (u"Case " + std::u16string(1, u'0' + n++)).c_str());
    ASSERT_TRUE(folder);
    c.fill(folder.Get());
    LONG before = -1;
    ASSERT_EQ(S_OK, folder->GetChildCount(kKsDocumentContainmentLink, &before)) << Text();
    ComPtr<IKSFolder> model;
    ASSERT_EQ(S_OK, CKSFolder::WrapObject(nullptr, folder.Get(), &model)) << Text();
    ComPtr<IKSDocument> document;
    EXPECT_EQ(c.expected, model->NewDocument(Type(drawingId_).Get(), nullptr, &document)) << Text();
    LONG after = -1;
    ASSERT_EQ(S_OK, folder->GetChildCount(kKsDocumentContainmentLink, &after)) << Text();
    EXPECT_EQ(before + (c.name ? 1 : 0), after);
    if (c.name && document) {
      EXPECT_EQ(c.name, NameOf(document.Get()));
    }
  }
}

// What is handed over as a template and is none, or a template bound to no object, is refused on every path
// before the document is made: no document, the folder's count unchanged, and the section's work commits.
TEST_F(DocumentCreation, ABadTemplateMakesNoDocument) {
  ComPtr<IKSDocumentTemplate> unbound;
  ASSERT_EQ(S_OK, edm::CKSDocumentTemplate::CreateInstanceDirect(nullptr, &unbound));
  ComPtr<IDispatch> type = Type(drawingId_);
  const struct Case {
    const char* what;
    IDispatch* documentTemplate;
    HRESULT expected;
  } cases[] = {
      {"a document type", type.Get(), E_NOINTERFACE},
      {"an unbound template", unbound.Get(), KSEDM_E_DOCTEMPLATENOTINITIALIZED},
  };
  for (const Path& path : Paths()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(path.what) + ": " + c.what);
      ComPtr<IKSDocument> document;
      EXPECT_EQ(c.expected, path.make(type.Get(), c.documentTemplate, &document));
      EXPECT_FALSE(document);
      EXPECT_EQ(0, DocumentCount());
    }
  }
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
  EXPECT_EQ(0, DocumentCount());
}

// The same with a document type that supports hybrid documents.
class HybridDocumentCreation : public DocumentCreation {
 protected:
  HybridDocumentCreation() { hybridType_ = true; }
};

// A document of a hybrid type starts as a main document without parts, on every path and from a template too. The
// main document then takes parts, which are parts, not main documents.
TEST_F(HybridDocumentCreation, ADocumentOfAHybridTypeStartsAsAMainDocument) {
  const std::string content("assembly");
  ComPtr<IDispatch> documentTemplate = Template(drawingId_, u"Frame", u"asm", &content);
  int n = 0;
  for (const Path& path : Paths()) {
    for (IDispatch* from : {static_cast<IDispatch*>(nullptr), documentTemplate.Get()}) {
      SCOPED_TRACE(std::string(path.what) + (from ? " from a template" : ""));
      ComPtr<IKSDocument> document;
      ASSERT_EQ(S_OK, path.make(Type(drawingId_).Get(), from, &document)) << Text();
      ASSERT_TRUE(document);
      ComPtr<IKSHybridDocument3> hybrid = As<IKSHybridDocument3>(document.Get(), IID_IKSHybridDocument3);
      LONG kind = -1;
      ASSERT_EQ(S_OK, hybrid->get_IsHybrid(&kind)) << Text();
      EXPECT_EQ(1, kind);
      EXPECT_EQ((std::pair<LONG, LONG>{1, 0}), Info(document.Get()));
      ComPtr<IDispatch> parts;
      EXPECT_EQ(S_OK, hybrid->get_HybridParts(nullptr, 0, &parts)) << Text();
      EXPECT_FALSE(parts);
      EXPECT_EQ(from ? content : "<none>", Read(document.Get()));
      const std::u16string made = u"Made " + std::u16string(1, static_cast<char16_t>(u'0' + n++));
      ASSERT_EQ(S_OK, document->put_DisplayName(BStr(made).Get())) << Text();
    }
  }

  // The new main document takes a part: its count grows, and the part is a part.
  ComPtr<IKSDocument> main;
  ASSERT_EQ(S_OK, folder_->NewDocument(Type(drawingId_).Get(), nullptr, &main)) << Text();
  ComPtr<IKSDocument> part;
  ASSERT_EQ(S_OK, As<IKSHybridDocument3>(main.Get(), IID_IKSHybridDocument3)
                      ->CreateHybridPart(BStr(u"Sheet 1").Get(), &part))
      << Text();
  EXPECT_EQ((std::pair<LONG, LONG>{1, 1}), Info(main.Get()));
  EXPECT_EQ((std::pair<LONG, LONG>{2, 0}), Info(part.Get()));
  EXPECT_EQ(6, DocumentCount());  // five documents, and the part counts among them
}

}  // namespace
