// The content of a document's revisions: what a working copy writes into the content storage is the content its
// submitted revision keeps, in the transaction that submits it and in every later one.
#include "VersionableRevisionContentTestModel.h"

#include "document/CKSDocument.h"

#include "edm/KsPersistentObjects.h"
#include "KsSectionEndSink.h"

#include <Com/ClassFactory.h>
#include <Com/StdStream.h>
#include <ComRuntime/Activation.h>
#include <Engine/EngineCodes.h>
#include <objsrv/KsomErrors.h>

#include <string>

namespace {

constexpr LONG kRead = 0;

// Two revisions, each through the object layer and through the document, in a work area and in the vault's root;
// the later one's content is what sections of the place and of its user context read.
TEST_F(RevisionContentTest, EachSubmittedWorkingCopyKeepsItsContentAfterTheCommit) {
  for (int round = 0; round < 4; ++round) {
    const bool inRoot = round & 1, throughDocument = round & 2;
    SCOPED_TRACE(std::string(inRoot ? "root" : "work area") + (throughDocument ? ", document" : ", object"));
    const GUID place = inRoot ? GUID{} : designId_;
    const GUID id = ReleasedIn(place);
    ASSERT_NO_FATAL_FAILURE(Revise(place, id, "first revision", throughDocument));
    ASSERT_NO_FATAL_FAILURE(Revise(place, id, "second revision, longer", throughDocument));
    for (bool user : {false, true}) {
      SCOPED_TRACE(user ? "user context" : "the place itself");
      ComPtr<IKSSection> later = SectionIn(place, user);
      ComPtr<IKSObject> object;
      ASSERT_EQ(S_OK, later->OpenObject(id, &object)) << Text();
      EXPECT_EQ("second revision, longer", Read(later.Get(), object.Get()));
    }
  }
}

// The row of the document's revisions whose content is text, as the revision table hands it out; null when none.
ComPtr<IDispatch> RevisionWithContent(IKSSection* section, IKSVersionable* versionable, const std::string& text) {
  ComPtr<IDispatch> view;
  EXPECT_EQ(S_OK, versionable->Revisions(&view));
  ComPtr<IKSTableViewCollectionBase> rows;
  if (!view || FAILED(view->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&rows)))) {
    return nullptr;
  }
  LONG count = 0;
  EXPECT_EQ(S_OK, rows->get_Count(&count));
  ComPtr<IKSMetaStore> metaStore;
  ComPtr<IKSClass> cls;
  ComPtr<IDispatch> storage;
  EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore));
  EXPECT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument").Get(), &cls));
  EXPECT_EQ(S_OK, cls->GetStorage(BStr(u"CONT").Get(), &storage));
  for (LONG i = 0; i < count; ++i) {
    VariantValue item;
    EXPECT_EQ(S_OK, rows->Item(VariantValue(i).Get(), item.Ptr()));
    if (item.Type() != VT_DISPATCH || !item.Get().pdispVal) continue;
    ComPtr<IKSObject> revision;
    if (FAILED(edm::KsGetPersistentObjectInterface(nullptr, item.Get().pdispVal, &revision))) continue;
    ComPtr<IUnknown> stream;
    ComPtr<IStream> typed;
    if (revision->OpenStream(storage.Get(), kRead, IID_IStream, &stream) != S_OK ||
        FAILED(stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&typed)))) {
      continue;
    }
    std::string held(text.size() + 1, '\0');
    ULONG read = 0;
    if (SUCCEEDED(typed->Read(held.data(), static_cast<ULONG>(held.size()), &read)) && held.substr(0, read) == text) {
      return ComPtr<IDispatch>(item.Get().pdispVal);
    }
  }
  return nullptr;
}

// A revert gives a fresh working copy the earlier revision's content, which its release keeps; a replacement gives
// the working copy in progress that content in place, still under revision. Anything but an earlier revision of the
// document itself is refused before anything changes.
TEST_F(RevisionContentTest, ARevertOrReplacementTakesTheEarlierRevisionsContent) {
  // The revision table hands out its rows as documents.
  ComPtr<IUnknown> factory;
  ASSERT_EQ(S_OK, CvClassFactory::Make(&edm::CKSDocument::CreateClassInstance, IID_IUnknown,
                                       reinterpret_cast<void**>(&factory)));
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(kKsDocumentClassId, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookie));
  struct Revoke {
    DWORD cookie;
    ~Revoke() { CoRevokeClassObject(cookie); }
  } revoke{cookie};
  const GUID id = ReleasedIn(designId_);
  ASSERT_NO_FATAL_FAILURE(Revise(designId_, id, "first revision", true));
  ASSERT_NO_FATAL_FAILURE(Revise(designId_, id, "second revision, longer", true));
  const GUID otherId = ReleasedIn(designId_);
  ASSERT_NO_FATAL_FAILURE(Revise(designId_, otherId, "first revision", true));
  {
    ComPtr<IKSSection> section = SectionIn(designId_, true);
    ComPtr<IKSObject> object, other;
    ASSERT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
    ASSERT_EQ(S_OK, section->OpenObject(otherId, &other)) << Text();
    ComPtr<IKSDocument> document, otherDocument;
    ASSERT_EQ(S_OK, edm::CKSDocument::CreateInstance(nullptr, object.Get(), &document)) << Text();
    ASSERT_EQ(S_OK, edm::CKSDocument::CreateInstance(nullptr, other.Get(), &otherDocument)) << Text();
    ComPtr<IKSVersionable9> versionable, otherVersionable;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSVersionable9, reinterpret_cast<void**>(&versionable)));
    ASSERT_EQ(S_OK, otherDocument->QueryInterface(IID_IKSVersionable9, reinterpret_cast<void**>(&otherVersionable)));
    ComPtr<IDispatch> earlier = RevisionWithContent(section.Get(), versionable.Get(), "first revision");
    ComPtr<IDispatch> foreign = RevisionWithContent(section.Get(), otherVersionable.Get(), "first revision");
    ASSERT_TRUE(earlier && foreign);
    ComPtr<IDispatch> present;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&present)));
    const struct {
      const char* what;
      IDispatch* revision;
      HRESULT expected;
    } refusals[] = {{"none", nullptr, E_INVALIDARG},
                    {"another document's", foreign.Get(), KSOM_E_DIFFERENTOBJECTVERSIONS},
                    {"the present version", present.Get(), KSOM_E_CANNOTRESTOREACTIVEVER}};
    for (const auto& r : refusals) {
      SCOPED_TRACE(r.what);
      EXPECT_EQ(r.expected, versionable->RevertToRevision(r.revision));
      EXPECT_EQ(r.expected, versionable->ReplaceWithRevision(r.revision));
    }
    VARIANT_BOOL under = VARIANT_TRUE;
    ASSERT_EQ(S_OK, versionable->get_IsUnderRevision(&under)) << Text();
    EXPECT_EQ(VARIANT_FALSE, under);
    EXPECT_EQ("second revision, longer", Read(section.Get(), object.Get()));

    ASSERT_EQ(S_OK, versionable->RevertToRevision(earlier.Get())) << Text();
    EXPECT_EQ("first revision", Read(section.Get(), object.Get()));
    ASSERT_EQ(S_OK, versionable->get_IsUnderRevision(&under)) << Text();
    EXPECT_EQ(VARIANT_TRUE, under);
    LONG size = -1;
    ASSERT_EQ(S_OK, document->get_Size(&size)) << Text();
    EXPECT_EQ(static_cast<LONG>(std::string("first revision").size()), size);
    ComPtr<IKSDocumentWorkFlow4> workflow;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSDocumentWorkFlow4, reinterpret_cast<void**>(&workflow)));
    ASSERT_EQ(S_OK, workflow->ReleaseDocument(BStr(u"reverted").Get())) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  {
    ComPtr<IKSSection> section = SectionIn(designId_, true);
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
    EXPECT_EQ("first revision", Read(section.Get(), object.Get()));
    ComPtr<IKSDocument> document;
    ASSERT_EQ(S_OK, edm::CKSDocument::CreateInstance(nullptr, object.Get(), &document)) << Text();
    ComPtr<IKSVersionable9> versionable;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSVersionable9, reinterpret_cast<void**>(&versionable)));
    ASSERT_EQ(S_OK, versionable->CreateWorkingCopy(nullptr)) << Text();
    ComPtr<IDispatch> earlier = RevisionWithContent(section.Get(), versionable.Get(), "second revision, longer");
    ASSERT_TRUE(earlier);
    ASSERT_EQ(S_OK, versionable->ReplaceWithRevision(earlier.Get())) << Text();
    EXPECT_EQ("second revision, longer", Read(section.Get(), object.Get()));
    VARIANT_BOOL under = VARIANT_FALSE;
    ASSERT_EQ(S_OK, versionable->get_IsUnderRevision(&under)) << Text();
    EXPECT_EQ(VARIANT_TRUE, under);
  }
}

// A revert in the vault's main area, where no working copy can begin, fails after the document took the earlier
// revision's name: the section's work is given up, and the document keeps its name and content.
TEST_F(RevisionContentTest, ARevertThatCannotBeginAWorkingCopyKeepsNothing) {
  ComPtr<IUnknown> factory;
  ASSERT_EQ(S_OK, CvClassFactory::Make(&edm::CKSDocument::CreateClassInstance, IID_IUnknown,
                                       reinterpret_cast<void**>(&factory)));
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(kKsDocumentClassId, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookie));
  struct Revoke {
    DWORD cookie;
    ~Revoke() { CoRevokeClassObject(cookie); }
  } revoke{cookie};
  const GUID id = ReleasedIn(GUID{});
  ASSERT_NO_FATAL_FAILURE(Revise(GUID{}, id, "first revision", true));
  {
    // The second revision also renames the document.
    ComPtr<IKSSection> section = SectionIn(GUID{}, true);
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
    ComPtr<IKSDocument> document;
    ASSERT_EQ(S_OK, edm::CKSDocument::CreateInstance(nullptr, object.Get(), &document)) << Text();
    ComPtr<IKSVersionable> versionable;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable)));
    ASSERT_EQ(S_OK, versionable->CreateWorkingCopy(nullptr)) << Text();
    ASSERT_EQ(S_OK, document->put_DisplayName(BStr(u"Renamed").Get())) << Text();
    ASSERT_EQ(S_OK, Write(section.Get(), object.Get(), "second revision")) << Text();
    ComPtr<IKSDocumentWorkFlow4> workflow;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSDocumentWorkFlow4, reinterpret_cast<void**>(&workflow)));
    ASSERT_EQ(S_OK, workflow->ReleaseDocument(BStr(u"released").Get())) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  {
    // The earlier revision as the user's context lists it; the revert is asked in the main area.
    ComPtr<IKSSection> user = SectionIn(GUID{}, true);
    ComPtr<IKSObject> seen;
    ASSERT_EQ(S_OK, user->OpenObject(id, &seen)) << Text();
    ComPtr<IKSDocument> listed;
    ASSERT_EQ(S_OK, edm::CKSDocument::CreateInstance(nullptr, seen.Get(), &listed)) << Text();
    ComPtr<IKSVersionable9> revisions;
    ASSERT_EQ(S_OK, listed->QueryInterface(IID_IKSVersionable9, reinterpret_cast<void**>(&revisions)));
    ComPtr<IDispatch> earlier = RevisionWithContent(user.Get(), revisions.Get(), "first revision");
    ASSERT_TRUE(earlier);
    ComPtr<IKSSection> section = SectionIn(GUID{}, false);
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
    ComPtr<IKSDocument> document;
    ASSERT_EQ(S_OK, edm::CKSDocument::CreateInstance(nullptr, object.Get(), &document)) << Text();
    ComPtr<IKSVersionable9> versionable;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSVersionable9, reinterpret_cast<void**>(&versionable)));
    EXPECT_EQ(KSOM_E_NOTINTHISCONTEXT, versionable->RevertToRevision(earlier.Get()));
    EXPECT_TRUE(Revoked(section.Get()));
  }
  ComPtr<IKSSection> section = SectionIn(GUID{}, true);
  ComPtr<IKSObject> object;
  ASSERT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
  BStr name;
  ASSERT_EQ(S_OK, object->GetDisplayName(&name)) << Text();
  EXPECT_EQ(std::u16string(u"Renamed"), std::u16string(name.Get() ? name.Get() : u""));
  EXPECT_EQ("second revision", Read(section.Get(), object.Get()));
}

// A section is one unit of work from its opening to its end; a commit only marks it, and it ends when its last
// holder lets go. A section opened while the earlier one was still held (its commit asked for, an object of it
// kept, as a client that closes its repository with objects still held and reopens it does) overlaps that earlier
// unit. It reads what the earlier one committed once that ended, but the earlier one changed the document after
// the later one began, so the first to commit wins: the later one's end fails whole with the engine's write
// conflict, nothing of it is applied, and the failure reaches its error sink, as no caller is there when its last
// holder lets go, with the engine's reason. The same work in a section opened after the earlier one ended is kept.
TEST_F(RevisionContentTest, ASectionOpenedWhileTheEarlierWasStillHeldLosesToItAndTellsItsErrorSink) {
  const GUID id = ReleasedIn(GUID{});
  ComPtr<IKSSection> earlier = SectionIn(GUID{}, true);
  ComPtr<IKSObject> held;
  ASSERT_EQ(S_OK, earlier->OpenObject(id, &held)) << Text();
  ASSERT_NO_FATAL_FAILURE(ReviseDocument(earlier.Get(), held.Get(), "first revision"));
  ComPtr<KsSectionEndSink> sink = KsSectionEndSink::Make(nullptr);
  ComPtr<IKSSection> next;
  ASSERT_EQ(S_OK, store_->OpenSection(BStr(u"").Get(), nullptr, 1, nullptr, 2,
                                      static_cast<IKSAsyncErrorSink*>(sink.Get()), &next))
      << Text();
  earlier.Reset();  // the holder of the object is the last one
  held.Reset();     // the earlier transaction ends here
  ComPtr<IKSObject> object;
  ASSERT_EQ(S_OK, next->OpenObject(id, &object)) << Text();
  EXPECT_EQ("first revision", Read(next.Get(), object.Get()));
  ASSERT_NO_FATAL_FAILURE(ReviseDocument(next.Get(), object.Get(), "second revision, longer"));
  object.Reset();
  next.Reset();  // its end: the conflict
  std::u16string description;
  // The engine's code and reason, after the section's own message.
  EXPECT_EQ(KSCI_E_NEWER_VALUE_EXIST, sink->Failure(&description));
  EXPECT_NE(std::u16string::npos, description.find(u"changed by another transaction")) << WideToUtf8(description);
  {
    ComPtr<IKSSection> later = SectionIn(GUID{}, true);
    ASSERT_EQ(S_OK, later->OpenObject(id, &object)) << Text();
    EXPECT_EQ("first revision", Read(later.Get(), object.Get()));
    object.Reset();
  }
  ASSERT_NO_FATAL_FAILURE(Revise(GUID{}, id, "second revision, longer", true));
  ComPtr<IKSSection> later = SectionIn(GUID{}, true);
  ASSERT_EQ(S_OK, later->OpenObject(id, &object)) << Text();
  EXPECT_EQ("second revision, longer", Read(later.Get(), object.Get()));
}

}  // namespace
