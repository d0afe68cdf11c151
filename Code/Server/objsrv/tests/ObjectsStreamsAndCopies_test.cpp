// Content streams and copies through the real section and engine: a document's stream is written and read
// back by storage kind, a write on a locked object is lowered to reading, storage versions begin once and end
// once, and a copied subtree brings its streams while every link of the copy points inside the copy.
#include "ObjectModelTestSupport.h"

#include "CKSError.h"
#include "KsModelIds.h"
#include "KsPrivilegedAccessKey.h"

#include <ComRuntime/FileStream.h>

#include <string>

namespace {

class StreamsAndCopiesTest : public ObjectModelTest {
 protected:
  ComPtr<IKSStorage> AddStorage(IKSClass* cls, const char16_t* name, LONG kind) {
    ComPtr<IDispatch> made;
    EXPECT_EQ(S_OK, cls->AddStorage(BStr(name), kind, &made)) << Text();
    return made ? As<IKSStorage>(made.Get(), IID_IKSStorage) : ComPtr<IKSStorage>();
  }
  static HRESULT Write(IKSObject* object, IKSStorage* storage, const std::string& content) {
    ComPtr<IUnknown> raw;
    HRESULT hr = object->OpenStream(storage, 2, IID_IStream, &raw);
    if (hr != S_OK) return hr;
    ComPtr<IStream> stream = As<IStream>(raw.Get(), IID_IStream);
    ULARGE_INTEGER zero{};
    stream->SetSize(zero);
    ULONG written = 0;
    return stream->Write(content.data(), static_cast<ULONG>(content.size()), &written);
  }
  static std::string Read(IKSObject* object, IKSStorage* storage) {
    ComPtr<IUnknown> raw;
    if (object->OpenStream(storage, 0, IID_IStream, &raw) != S_OK) return "<missing>";
    ComPtr<IStream> stream = As<IStream>(raw.Get(), IID_IStream);
    char buffer[256];
    ULONG read = 0;
    stream->Read(buffer, sizeof buffer, &read);
    return std::string(buffer, read);
  }
  GUID ChildOf(IKSObject* parent, REFGUID role, const char16_t* name) {
    ComPtr<IKSObject> child;
    EXPECT_EQ(S_OK, parent->FindChildByDisplayName(role, BStr(name), &child)) << Text();
    return child ? IdOf(child.Get()) : GUID{};
  }
};

TEST_F(StreamsAndCopiesTest, StreamsOfEveryKindAreWrittenAndReadBack) {
  struct Case {
    const char* name;
    LONG kind;
  } cases[] = {{"the object's own content", 0}, {"the version item's content", 1}, {"a stream item", 2},
               {"a stream item of kind 3", 3}, {"kind 4", 4}, {"a stream item of kind 5", 5}};
  ComPtr<IKSObject> document = NewDocument(u"Plan");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string storageName = u"Content" + std::u16string(1, static_cast<char16_t>(u'0' + c.kind));
    ComPtr<IKSStorage> storage = AddStorage(documentClass_.Get(), storageName.c_str(), c.kind);
    ASSERT_TRUE(storage);
    EXPECT_EQ(S_OK, Write(document.Get(), storage.Get(), "drawing " + std::to_string(c.kind))) << Text();
    EXPECT_EQ("drawing " + std::to_string(c.kind), Read(document.Get(), storage.Get()));
    // Compression is recorded on the stream that was written.
    ComPtr<IInternalKSObject2> internal = As<IInternalKSObject2>(document.Get(), IID_IInternalKSObject2);
    EXPECT_EQ(S_OK, internal->CompressStream(storage.Get(), 1)) << Text();
    VARIANT_BOOL compressed = VARIANT_FALSE;
    EXPECT_EQ(S_OK, internal->IsStreamCompressed(storage.Get(), &compressed)) << Text();
    EXPECT_EQ(VARIANT_TRUE, compressed);
  }
  ComPtr<IKSStorage> sixth = AddStorage(documentClass_.Get(), u"Beyond", 6);
  ComPtr<IUnknown> stream;
  EXPECT_EQ(E_INVALIDARG, document->OpenStream(sixth.Get(), 0, IID_IStream, &stream));
}

TEST_F(StreamsAndCopiesTest, AWriteOnALockedObjectIsLoweredToReading) {
  ComPtr<IKSObject> document = NewDocument(u"Plan");
  ComPtr<IKSStorage> storage = AddStorage(documentClass_.Get(), u"Content", 0);
  ASSERT_EQ(S_OK, Write(document.Get(), storage.Get(), "first")) << Text();
  ComPtr<IKSExtendedObject> extended = As<IKSExtendedObject>(document.Get(), IID_IKSExtendedObject);
  ASSERT_EQ(S_OK, extended->Lock(0, 0, 0)) << Text();
  ComPtr<IUnknown> stream;
  EXPECT_EQ(S_FALSE, document->OpenStream(storage.Get(), 2, IID_IStream, &stream));
  EXPECT_EQ("first", Read(document.Get(), storage.Get()));
}

TEST_F(StreamsAndCopiesTest, OnlyAKeyThisProcessIssuedOpensWithoutTheCheck) {
  ComPtr<IKSObject> document = NewDocument(u"Plan");
  ComPtr<IKSStorage> storage = AddStorage(documentClass_.Get(), u"Content", 0);
  ComPtr<IKSObject2> second = As<IKSObject2>(document.Get(), IID_IKSObject2);
  CKSError error;
  BSTR issued = nullptr;
  ASSERT_EQ(S_OK, KsBuildPrivilegedAccessKey(error, section_.Get(), &issued)) << Text();
  BStr copyOfText(issued);  // the same characters in another allocation: not a key this process issued
  ComPtr<IUnknown> stream;
  EXPECT_EQ(E_ACCESSDENIED, second->OpenStreamEx(storage.Get(), IID_IStream, copyOfText, &stream));
  EXPECT_EQ(nullptr, stream.Get());
  EXPECT_EQ(S_OK, second->OpenStreamEx(storage.Get(), IID_IStream, issued, &stream)) << Text();
  EXPECT_NE(nullptr, stream.Get());
  KsFreePrivilegedAccessKey(issued);
}

TEST_F(StreamsAndCopiesTest, AStorageVersionBeginsOnceAndEndsOnce) {
  ComPtr<IKSObject> document = NewDocument(u"Plan");
  ComPtr<IKSStorage> versioned = AddStorage(documentClass_.Get(), u"Redline", 2);
  ComPtr<IKSStorage> plain = AddStorage(documentClass_.Get(), u"Content", 0);
  ComPtr<IInternalKSObject2> internal = As<IInternalKSObject2>(document.Get(), IID_IInternalKSObject2);
  ASSERT_EQ(S_OK, Write(document.Get(), versioned.Get(), "before")) << Text();
  ASSERT_EQ(S_OK, internal->BeginStorageVersion(versioned.Get())) << Text();
  EXPECT_EQ(KSOM_E_STORAGEVERSIONALREADYBEGUN, internal->BeginStorageVersion(versioned.Get()));
  ASSERT_EQ(S_OK, internal->EndStorageVersion(versioned.Get(), 1)) << Text();
  EXPECT_EQ(KSOM_E_STORAGEVERSIONALREADYENDED, internal->EndStorageVersion(versioned.Get(), 1));
  EXPECT_EQ(E_INVALIDARG, internal->BeginStorageVersion(plain.Get()));
  EXPECT_EQ("before", Read(document.Get(), versioned.Get()));
}

// A version ended without keeping it leaves the storage as it was before the version began: the kept stream,
// or no stream when there was none; a kept version leaves what it wrote.
TEST_F(StreamsAndCopiesTest, AStorageVersionEndedWithoutKeepingLeavesTheStreamBefore) {
  struct Case {
    const char* name;
    const char* before;  // null: no stream before the version
    LONG keep;
    const char* after;
  } cases[] = {{"dropped over a kept stream", "kept", 0, "kept"},
               {"dropped over no stream", nullptr, 0, "<missing>"},
               {"kept over a kept stream", "kept", 1, "new"},
               {"kept over no stream", nullptr, 1, "new"}};
  ComPtr<IKSStorage> versioned = AddStorage(documentClass_.Get(), u"Redline", 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IKSObject> document = NewDocument(u"Plan");
    ComPtr<IInternalKSObject2> internal = As<IInternalKSObject2>(document.Get(), IID_IInternalKSObject2);
    if (c.before) { ASSERT_EQ(S_OK, Write(document.Get(), versioned.Get(), c.before)) << Text(); }
    ASSERT_EQ(S_OK, internal->BeginStorageVersion(versioned.Get())) << Text();
    ASSERT_EQ(S_OK, Write(document.Get(), versioned.Get(), "new")) << Text();
    ASSERT_EQ(S_OK, internal->EndStorageVersion(versioned.Get(), c.keep)) << Text();
    EXPECT_EQ(c.after, Read(document.Get(), versioned.Get()));
    // The next version starts from what the storage shows now.
    ASSERT_EQ(S_OK, internal->BeginStorageVersion(versioned.Get())) << Text();
    ASSERT_EQ(S_OK, internal->EndStorageVersion(versioned.Get(), 0)) << Text();
    EXPECT_EQ(c.after, Read(document.Get(), versioned.Get()));
  }
}

// A document made in the transaction that also ends a version of one of its storages is there, with the kept
// stream, for the next section once the commit said it went through. Commit only marks the transaction: it is
// committed when the last reference to the section goes, and an object taken from the section (here the
// storage) is such a reference.
TEST_F(StreamsAndCopiesTest, ACommitWithANewDocumentAndAnEndedVersionKeepsBoth) {
  ComPtr<IKSStorage> versioned = AddStorage(documentClass_.Get(), u"Redline", 2);
  GUID id{};
  HRESULT committed = E_FAIL;
  {
    ComPtr<IKSObject> document = NewDocument(u"Plan");
    ASSERT_TRUE(document);
    id = IdOf(document.Get());
    ComPtr<IInternalKSObject2> internal = As<IInternalKSObject2>(document.Get(), IID_IInternalKSObject2);
    ASSERT_EQ(S_OK, internal->BeginStorageVersion(versioned.Get())) << Text();
    ASSERT_EQ(S_OK, Write(document.Get(), versioned.Get(), "new")) << Text();
    ASSERT_EQ(S_OK, internal->EndStorageVersion(versioned.Get(), 1)) << Text();
    committed = section_->Commit();
  }
  folderClass_.Reset();
  documentClass_.Reset();
  metaStore_.Reset();
  extended_.Reset();
  section_.Reset();
  ASSERT_EQ(S_OK, committed) << Text();
  versioned.Reset();  // the last reference to the section: its transaction ends here
  ComPtr<IKSSection> later;
  ASSERT_EQ(S_OK, OpenSection(later)) << Text();
  ComPtr<IKSObject> found;
  ASSERT_EQ(S_OK, later->OpenObject(id, &found)) << "the commit said it went through";
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, later->get_MetaStore(&metaStore)) << Text();
  ComPtr<IKSClass> cls;
  ASSERT_EQ(S_OK, As<IKSMetaStore2>(metaStore.Get(), IID_IKSMetaStore2)->GetClass(BStr(u"KSDocument"), &cls))
      << Text();
  ComPtr<IDispatch> storage;
  ASSERT_EQ(S_OK, cls->GetStorage(BStr(u"Redline"), &storage)) << Text();
  EXPECT_EQ("new", Read(found.Get(), As<IKSStorage>(storage.Get(), IID_IKSStorage).Get()));
}

// A folder with a sub-folder and documents, one document filed in both folders: the copy has its own folder,
// sub-folder and documents with their streams; the document reached twice is copied once.
TEST_F(StreamsAndCopiesTest, ACopiedSubtreeBringsItsStreamsAndPointsInsideItself) {
  ComPtr<IKSStorage> content = AddStorage(documentClass_.Get(), u"Content", 2);
  ComPtr<IKSObject> folder = NewFolder(u"Folder"), sub = NewFolder(u"Sub");
  ComPtr<IKSObject> plan = NewDocument(u"Plan"), shared = NewDocument(u"Shared");
  ASSERT_EQ(S_OK, folder->AddRelation(nullptr, sub.Get(), kKsFolderContainmentLink, 1)) << Text();
  ASSERT_EQ(S_OK, sub->AddRelation(nullptr, plan.Get(), kKsDocumentContainmentLink, 1)) << Text();
  ASSERT_EQ(S_OK, sub->AddRelation(nullptr, shared.Get(), kKsDocumentContainmentLink, 1)) << Text();
  ASSERT_EQ(S_OK, folder->AddRelation(nullptr, shared.Get(), kKsDocumentContainmentLink, 1)) << Text();
  ASSERT_EQ(S_OK, Write(plan.Get(), content.Get(), "plan content")) << Text();
  ASSERT_EQ(S_OK, Write(shared.Get(), content.Get(), "shared content")) << Text();
  // A lock of the original stays with it.
  ASSERT_EQ(S_OK, SetAttribute(plan.Get(), u"KSDocumentPropertySet._DOCLOCKID", VariantValue(u"lock-1").Get()))
      << Text();

  ComPtr<IKSObject> copy;
  ASSERT_EQ(S_OK, folder->CopyInContext(nullptr, &copy)) << Text();
  ASSERT_TRUE(copy);
  EXPECT_NE(IdOf(folder.Get()), IdOf(copy.Get()));
  EXPECT_EQ(u"Folder", DisplayName(copy.Get()));
  const GUID subCopy = ChildOf(copy.Get(), kKsFolderContainmentLink, u"Sub");
  EXPECT_NE(IdOf(sub.Get()), subCopy);
  ComPtr<IKSObject> subObject;
  ASSERT_EQ(S_OK, section_->OpenObject(subCopy, &subObject)) << Text();
  const GUID planCopy = ChildOf(subObject.Get(), kKsDocumentContainmentLink, u"Plan");
  const GUID sharedInSub = ChildOf(subObject.Get(), kKsDocumentContainmentLink, u"Shared");
  const GUID sharedInFolder = ChildOf(copy.Get(), kKsDocumentContainmentLink, u"Shared");
  EXPECT_NE(IdOf(plan.Get()), planCopy);
  EXPECT_NE(IdOf(shared.Get()), sharedInSub);
  EXPECT_EQ(sharedInSub, sharedInFolder);  // reached twice, copied once
  ComPtr<IKSObject> planObject, sharedObject;
  ASSERT_EQ(S_OK, section_->OpenObject(planCopy, &planObject)) << Text();
  ASSERT_EQ(S_OK, section_->OpenObject(sharedInSub, &sharedObject)) << Text();
  EXPECT_EQ("plan content", Read(planObject.Get(), content.Get()));
  EXPECT_EQ("shared content", Read(sharedObject.Get(), content.Get()));
  EXPECT_EQ(VT_NULL, Attribute(planObject.Get(), u"KSDocumentPropertySet._DOCLOCKID").Type());
  // The copy's stream is its own: writing it leaves the original as it was.
  ASSERT_EQ(S_OK, Write(planObject.Get(), content.Get(), "changed copy")) << Text();
  EXPECT_EQ("plan content", Read(plan.Get(), content.Get()));
  // The originals keep their links.
  LONG children = 0;
  EXPECT_EQ(S_OK, sub->GetChildCount(kKsDocumentContainmentLink, &children));
  EXPECT_EQ(2, children);
}

TEST_F(StreamsAndCopiesTest, LinksTheObjectDoesNotOwnComeOnlyWithTheExtendedCopy) {
  ComPtr<IKSObject> folder = NewFolder(u"Folder"), other = NewDocument(u"Other");
  ASSERT_EQ(S_OK, folder->AddRelation(nullptr, other.Get(), kKsDocumentContainmentLink, 0)) << Text();  // not owned
  ComPtr<IKSObject> plain, extended;
  ASSERT_EQ(S_OK, folder->CopyInContext(nullptr, &plain)) << Text();
  ASSERT_EQ(S_OK, As<IKSObject2>(folder.Get(), IID_IKSObject2)->CopyInContextEx(&extended)) << Text();
  LONG count = -1;
  EXPECT_EQ(S_OK, plain->GetChildCount(kKsDocumentContainmentLink, &count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(IdOf(other.Get()), ChildOf(extended.Get(), kKsDocumentContainmentLink, u"Other"));  // the same child, not a copy
}

}  // namespace
