// The document's storages and streams on a vault with the document model's schema: content written in chunks and
// read back, a change that is abandoned or revoked leaving the former content, storage versions kept and dropped,
// compression, stream information, and the edit rules of the stream access check.
#include "document/CKSDocument.h"
#include "DocumentTestModel.h"
#include "edm/KsEdmCodes.h"
#include "KsProductRoot.h"

#include <Com/StdStream.h>
#include <Com/VariantValue.h>
#include <Registry/Registry.h>
#include <objsrv/KsomErrors.h>

#include <string>
#include <vector>

namespace {

using edm::CKSDocument;

constexpr LONG kRead = 0;
constexpr LONG kWrite = 2;

std::vector<unsigned char> Pattern(size_t size, unsigned seed) {
  std::vector<unsigned char> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>((i * 31 + seed * 7 + i / 4093) & 0xFF);
  return bytes;
}

// Writes bytes in chunks of 64 KB, as a client streams a file.
HRESULT WriteAll(IUnknown* stream, const std::vector<unsigned char>& bytes, size_t upTo = SIZE_MAX) {
  ComPtr<IStream> typed;
  HRESULT hr = stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&typed));
  if (FAILED(hr)) return hr;
  const size_t end = std::min(upTo, bytes.size());
  for (size_t at = 0; at < end; at += 65536) {
    const ULONG chunk = static_cast<ULONG>(std::min<size_t>(65536, end - at));
    ULONG written = 0;
    if (FAILED(hr = typed->Write(bytes.data() + at, chunk, &written))) return hr;
    if (written != chunk) return E_FAIL;
  }
  return S_OK;
}

std::vector<unsigned char> ReadAll(IUnknown* stream) {
  std::vector<unsigned char> bytes;
  ComPtr<IStream> typed;
  if (!stream || FAILED(stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&typed)))) return bytes;
  LARGE_INTEGER origin{};
  typed->Seek(origin, STREAM_SEEK_SET, nullptr);
  unsigned char chunk[65536];
  for (;;) {
    ULONG read = 0;
    if (FAILED(typed->Read(chunk, sizeof chunk, &read)) || read == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + read);
  }
  return bytes;
}

class DocumentStreams : public DocumentModelTest {
 public:
  void SetUp() override {
    DocumentModelTest::SetUp();
    if (HasFatalFailure()) return;
    object_ = DocumentIn(rootFolder_.Get(), u"Spec");
    ASSERT_TRUE(object_);
    ASSERT_EQ(S_OK, object_->GetID(&id_));
    document_ = Wrap(object_.Get());
    ASSERT_TRUE(document_);
  }
  void TearDown() override {
    document_.Reset();
    object_.Reset();
    DocumentModelTest::TearDown();
  }
  ComPtr<IKSDocument> Wrap(IKSObject* object) {
    ComPtr<IKSDocument> document;
    EXPECT_EQ(S_OK, CKSDocument::CreateInstance(nullptr, object, &document)) << Text();
    return document;
  }
  CKSDocument* Doc() { return static_cast<CKSDocument*>(static_cast<IKSDocument17*>(document_.Get())); }
  // The document workflow's state and to-do person, as the workflow writes them.
  void SetWorkflow(LONG status, const std::u16string& person) {
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, object_->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    VariantValue value;
    value.Ptr()->vt = VT_I4;
    value.Ptr()->lVal = status;
    ASSERT_EQ(S_OK, extended->SetAttribute(0, 4, BStr(u"KSDocumentWorkFlowPropertySet._STATUS"), value.Get()))
        << Text();
    VariantValue text;
    text.Ptr()->vt = VT_BSTR;
    text.Ptr()->bstrVal = SysAllocString(person.c_str());
    ASSERT_EQ(S_OK, extended->SetAttribute(0, 2, BStr(u"KSDocumentWorkFlowPropertySet._TODOPERSON"), text.Get()))
        << Text();
  }
  // Work isolation of the main area (on in a new vault).
  void SetWorkIsolation(bool on) {
    ComPtr<IKSContext> context;
    ASSERT_EQ(S_OK, section_->get_Context(&context)) << Text();
    ComPtr<IKSContext3> modes;
    ASSERT_EQ(S_OK, context->QueryInterface(IID_IKSContext3, reinterpret_cast<void**>(&modes)));
    ASSERT_EQ(S_OK, modes->put_WorkIsolationMode(on ? VARIANT_TRUE : VARIANT_FALSE)) << Text();
  }
  ComPtr<IUnknown> Storage(HRESULT (IKSDocument::*getter)(IUnknown**)) {
    ComPtr<IUnknown> storage;
    EXPECT_EQ(S_OK, (document_.Get()->*getter)(&storage)) << Text();
    return storage;
  }
  ComPtr<IUnknown> Content() { return Storage(&IKSDocument::get_ContentStorage); }
  HRESULT WriteContent(const std::vector<unsigned char>& bytes, size_t upTo = SIZE_MAX) {
    ComPtr<IUnknown> stream;
    HRESULT hr = document_->GetStream(Content().Get(), kWrite, &stream);
    return FAILED(hr) ? hr : WriteAll(stream.Get(), bytes, upTo);
  }
  std::vector<unsigned char> ReadStorage(IUnknown* storage) {
    ComPtr<IUnknown> stream;
    EXPECT_EQ(S_OK, document_->GetStream(storage, kRead, &stream)) << Text();
    return ReadAll(stream.Get());
  }
  // Goes on in a new section of the store, with the document opened there.
  void Reopen(bool commit) {
    document_.Reset();
    object_.Reset();
    rootFolder_.Reset();
    if (commit) ASSERT_EQ(S_OK, section_->Commit()) << Text();
    else section_->Abort();
    extended_.Reset();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(S_OK, section_->OpenObject(id_, &object_)) << Text();
    document_ = Wrap(object_.Get());
  }

  ComPtr<IKSObject> object_;
  ComPtr<IKSDocument> document_;
  GUID id_{};
};

TEST_F(DocumentStreams, ContentWrittenInChunksReadsBackByteForByteAfterCommit) {
  SetWorkflow(16, User());
  const auto bytes = Pattern(1'500'000, 1);
  ASSERT_EQ(S_OK, WriteContent(bytes)) << Text();
  EXPECT_EQ(bytes, ReadStorage(Content().Get()));
  ASSERT_NO_FATAL_FAILURE(Reopen(true));
  EXPECT_EQ(bytes, ReadStorage(Content().Get()));
  // The size and the frozen versions come from the stream service, the path is the stream's file.
  SHORT compressed = 7;
  LONG size = 0, versions = -1;
  BStr path;
  ASSERT_EQ(S_OK, document_->GetStreamInfo(nullptr, VARIANT_FALSE, 1, &compressed, 1, &size, &versions, &path))
      << Text();
  EXPECT_EQ(static_cast<LONG>(bytes.size()), size);
  EXPECT_EQ(0, compressed);
  EXPECT_TRUE(path.Get() && *path.Get());
  BStr same;
  EXPECT_EQ(S_OK, document_->GetStreamPath(nullptr, VARIANT_FALSE, &same)) << Text();
  EXPECT_EQ(std::u16string(path.View()), std::u16string(same.View()));
}

TEST_F(DocumentStreams, AChangeRevokedHalfwayLeavesTheCommittedContent) {
  SetWorkflow(16, User());
  const auto first = Pattern(300'000, 2);
  ASSERT_EQ(S_OK, WriteContent(first)) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen(true));
  ASSERT_EQ(S_OK, WriteContent(Pattern(900'000, 3), 400'000)) << Text();  // the writer fails after 400 KB
  ASSERT_NO_FATAL_FAILURE(Reopen(false));
  EXPECT_EQ(first, ReadStorage(Content().Get()));
}

TEST_F(DocumentStreams, StorageVersionsAreKeptOrDroppedAndMarkTheRedlines) {
  SetWorkflow(16, User());
  SetWorkIsolation(false);
  ASSERT_NO_FATAL_FAILURE(Reopen(true));
  ComPtr<IUnknown> redlines = Storage(&IKSDocument::get_RedlineStorage);
  const auto kept = Pattern(70'000, 4);
  ASSERT_EQ(S_OK, document_->BeginNewRedlineVersion()) << Text();
  EXPECT_EQ(KSEDM_E_REDLINEVERSIONALREADYBEGUN, document_->BeginNewRedlineVersion());
  {
    ComPtr<IUnknown> stream;
    ASSERT_EQ(S_OK, document_->GetWritableStream(redlines.Get(), nullptr, &stream)) << Text();
    ASSERT_EQ(S_OK, WriteAll(stream.Get(), kept));
  }
  ASSERT_EQ(S_OK, document_->EndNewRedlineVersion(VARIANT_FALSE)) << Text();
  VARIANT_BOOL has = VARIANT_FALSE;
  EXPECT_EQ(S_OK, document_->get_HasRedlines(&has));
  EXPECT_EQ(VARIANT_TRUE, has);
  ASSERT_NO_FATAL_FAILURE(Reopen(true));
  redlines = Storage(&IKSDocument::get_RedlineStorage);
  EXPECT_EQ(kept, ReadStorage(redlines.Get()));
  ULONGLONG size = 0;
  EXPECT_EQ(S_OK, Doc()->GetStorageStreamSize(nullptr, &size));
  EXPECT_EQ(kept.size(), size);
  ASSERT_EQ(S_OK, document_->BeginNewRedlineVersion()) << Text();
  EXPECT_EQ(S_OK, document_->EndNewRedlineVersion(VARIANT_TRUE)) << Text();
  EXPECT_EQ(KSEDM_E_REDLINEVERSIONALREADYENDED, document_->EndNewRedlineVersion(VARIANT_FALSE));
}

// A version abandoned after part of it was written must leave the kept redlines readable. The object layer keeps
// the abandoned stream in place of the kept one (its drop undoes the stream item's values but not the exchange of
// the document's link to it); enable once that is mended.
TEST_F(DocumentStreams, AVersionAbandonedHalfwayLeavesTheKeptRedlines) {
  SetWorkflow(16, User());
  SetWorkIsolation(false);
  ASSERT_NO_FATAL_FAILURE(Reopen(true));
  ComPtr<IUnknown> redlines = Storage(&IKSDocument::get_RedlineStorage);
  const auto kept = Pattern(70'000, 4);
  ASSERT_EQ(S_OK, document_->BeginNewRedlineVersion()) << Text();
  {
    ComPtr<IUnknown> stream;
    ASSERT_EQ(S_OK, document_->GetWritableStream(redlines.Get(), nullptr, &stream)) << Text();
    ASSERT_EQ(S_OK, WriteAll(stream.Get(), kept));
  }
  ASSERT_EQ(S_OK, document_->EndNewRedlineVersion(VARIANT_FALSE)) << Text();
  redlines.Reset();  // a reference to the section: its transaction is committed only once it goes
  ASSERT_NO_FATAL_FAILURE(Reopen(true));
  redlines = Storage(&IKSDocument::get_RedlineStorage);
  ASSERT_EQ(S_OK, document_->BeginNewRedlineVersion()) << Text();
  {
    ComPtr<IUnknown> stream;
    ASSERT_EQ(S_OK, document_->GetWritableStream(redlines.Get(), BStr(u"redline").Get(), &stream)) << Text();
    ASSERT_EQ(S_OK, WriteAll(stream.Get(), Pattern(200'000, 5), 90'000));
  }
  ASSERT_EQ(S_OK, document_->EndNewRedlineVersion(VARIANT_TRUE)) << Text();
  EXPECT_EQ(kept, ReadStorage(redlines.Get()));
}

TEST_F(DocumentStreams, EachStorageAnswersItsOwnVersionErrors) {
  SetWorkflow(16, User());
  SetWorkIsolation(false);
  EXPECT_EQ(KSEDM_E_THUMBNAILVERSIONALREADYENDED, document_->EndNewThumbnailVersion(VARIANT_FALSE));
  EXPECT_EQ(KSEDM_E_RENDITIONVERSIONALREADYENDED, document_->EndNewRenditionVersion(VARIANT_FALSE));
  EXPECT_EQ(KSEDM_E_RENDITIONREDLINESVERSIONALREADYENDED, document_->EndNewRenditionRedlinesVersion(VARIANT_FALSE));
  ASSERT_EQ(S_OK, document_->BeginNewThumbnailVersion()) << Text();
  EXPECT_EQ(KSEDM_E_THUMBNAILVERSIONALREADYBEGUN, document_->BeginNewThumbnailVersion());
  ASSERT_EQ(S_OK, document_->BeginNewRenditionVersion()) << Text();
  EXPECT_EQ(KSEDM_E_RENDITIONVERSIONALREADYBEGUN, document_->BeginNewRenditionVersion());
  EXPECT_EQ(S_OK, document_->EndNewThumbnailVersion(VARIANT_FALSE)) << Text();
  EXPECT_EQ(S_OK, document_->EndNewRenditionVersion(VARIANT_TRUE)) << Text();
  // An ended version that left no redlines clears the mark.
  ASSERT_EQ(S_OK, document_->BeginNewRenditionRedlinesVersion()) << Text();
  EXPECT_EQ(KSEDM_E_RENDITIONREDLINESVERSIONALREADYBEGUN, document_->BeginNewRenditionRedlinesVersion());
  ASSERT_EQ(S_OK, document_->EndNewRenditionRedlinesVersion(VARIANT_FALSE)) << Text();
  VARIANT_BOOL has = VARIANT_TRUE;
  EXPECT_EQ(S_OK, document_->get_HasRenditionRedlines(&has));
  EXPECT_EQ(VARIANT_FALSE, has);
}

TEST_F(DocumentStreams, CompressedContentReadsBackTheSame) {
  SetWorkflow(16, User());
  const auto bytes = Pattern(250'000, 6);
  ASSERT_EQ(S_OK, WriteContent(bytes)) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen(true));
  ComPtr<IUnknown> content = Content();
  VARIANT_BOOL compressed = VARIANT_TRUE;
  ASSERT_EQ(S_OK, document_->IsStreamCompressed(content.Get(), &compressed)) << Text();
  EXPECT_EQ(VARIANT_FALSE, compressed);
  ASSERT_EQ(S_OK, document_->CompressStream(content.Get(), VARIANT_TRUE)) << Text();
  ASSERT_EQ(S_OK, document_->IsStreamCompressed(content.Get(), &compressed)) << Text();
  EXPECT_EQ(VARIANT_TRUE, compressed);
  SHORT flag = 0;
  BStr path;
  ASSERT_EQ(S_OK, document_->GetStreamInfo(content.Get(), VARIANT_FALSE, 1, &flag, 0, nullptr, nullptr, &path));
  EXPECT_NE(0, flag);
  ASSERT_NO_FATAL_FAILURE(Reopen(true));
  EXPECT_EQ(bytes, ReadStorage(Content().Get()));
  ASSERT_EQ(S_OK, document_->IsStreamCompressed(Content().Get(), &compressed)) << Text();
  EXPECT_EQ(VARIANT_TRUE, compressed);
}

TEST_F(DocumentStreams, ContentChangesNeedAnEditingStateAndTheToDoPerson) {
  struct Case {
    LONG status;
    bool me;
    VARIANT_BOOL can;
  };
  const Case cases[] = {{16, true, VARIANT_TRUE},   {64, true, VARIANT_TRUE}, {512, true, VARIANT_TRUE},
                        {0, true, VARIANT_FALSE},   {1, true, VARIANT_FALSE}, {1024, true, VARIANT_FALSE},
                        {2048, true, VARIANT_FALSE}, {16, false, VARIANT_FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "status " << c.status << (c.me ? " me" : " another"));
    SetWorkflow(c.status, c.me ? User() : u"someone-else");
    VARIANT_BOOL can = 2;
    ASSERT_EQ(S_OK, document_->get_CanEditContent(&can)) << Text();
    EXPECT_EQ(c.can, can);
    EXPECT_EQ(S_OK, document_->get_CanViewContent(&can)) << Text();
    EXPECT_EQ(VARIANT_TRUE, can);
    ComPtr<IUnknown> stream;
    EXPECT_EQ(c.can ? S_OK : E_ACCESSDENIED, document_->GetStream(Content().Get(), kWrite, &stream)) << Text();
    // Any mode that may write is a change.
    if (!c.can) { EXPECT_EQ(E_ACCESSDENIED, document_->GetStream(Content().Get(), 1, &stream)); }
  }
}

TEST_F(DocumentStreams, ADocumentInAWaitingListOpensNoStorageForAChange) {
  SetWorkflow(16, User());
  ComPtr<IKSObject> list = NewFolder(u"List");
  ASSERT_EQ(S_OK, list->AddRelation(nullptr, object_.Get(), edm::kWaitingListLink, 0)) << Text();
  for (auto getter : {&IKSDocument::get_ContentStorage, &IKSDocument::get_ThumbnailStorage,
                      &IKSDocument::get_RenditionRedlinesStorage}) {
    ComPtr<IUnknown> storage = Storage(getter);
    ComPtr<IUnknown> stream;
    EXPECT_EQ(E_ACCESSDENIED, document_->GetStream(storage.Get(), kWrite, &stream));
    EXPECT_EQ(E_ACCESSDENIED, document_->GetWritableStream(storage.Get(), nullptr, &stream));
  }
}

TEST_F(DocumentStreams, AWritableStreamIsTheStoragesOwnAndNoNamedFile) {
  SetWorkflow(16, User());
  ComPtr<IUnknown> thumbnail = Storage(&IKSDocument::get_ThumbnailStorage);
  for (const char16_t* name : {u"..\\..\\etc\\passwd", u"/tmp/x", u"CONT", u"THUMBNAIL2"}) {
    ComPtr<IUnknown> stream;
    EXPECT_EQ(E_INVALIDARG, document_->GetWritableStream(thumbnail.Get(), BStr(name).Get(), &stream)) << "name";
    EXPECT_FALSE(stream);
  }
  ComPtr<IUnknown> stream;
  EXPECT_EQ(S_OK, document_->GetWritableStream(thumbnail.Get(), BStr(u"Thumbnail").Get(), &stream)) << Text();
  EXPECT_TRUE(stream);
}

TEST_F(DocumentStreams, ArgumentsAndBindingAreCheckedBeforeTheObjectLayerIsAsked) {
  ComPtr<IUnknown> content = Content();
  SHORT compressed = 0;
  LONG first = 0;
  BStr path;
  EXPECT_EQ(E_INVALIDARG, document_->GetStreamInfo(content.Get(), 0, 0, nullptr, 1, &first, nullptr, &path));
  EXPECT_EQ(E_INVALIDARG, document_->GetStreamInfo(content.Get(), 0, 1, nullptr, 0, nullptr, nullptr, &path));
  EXPECT_EQ(E_POINTER, document_->GetStreamInfo(content.Get(), 0, 1, &compressed, 0, nullptr, nullptr, nullptr));
  ComPtr<IUnknown> stream;
  EXPECT_EQ(E_INVALIDARG, document_->GetStream(nullptr, kRead, &stream));
  // Nothing written yet: no stream and no path.
  EXPECT_EQ(S_FALSE, document_->GetStreamPath(content.Get(), 0, &path)) << Text();
  EXPECT_FALSE(path.Get());

  ComPtr<IKSDocument> unbound;
  ASSERT_EQ(S_OK, CKSDocument::CreateUnbound(nullptr, &unbound));
  ComPtr<IUnknown> storage;
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, unbound->get_ContentStorage(&storage));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, unbound->get_RenditionStorage(&storage));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, unbound->GetStream(content.Get(), kRead, &stream));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, unbound->BeginNewRedlineVersion());
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, unbound->EndNewThumbnailVersion(VARIANT_FALSE));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, unbound->IsStreamCompressed(content.Get(), &flag));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, unbound->GetStreamPath(nullptr, 0, &path));

  // Every out pointer is needed; without its parts (unbound, or bound without a versionable part) the
  // information cannot be given.
  LONG flags = 7;
  DATE modified = 1;
  BStr lock;
  EXPECT_EQ(E_POINTER, document_->GetDocumentInfo(3, &flags, &modified, nullptr, &path));
  EXPECT_EQ(0, flags);
  EXPECT_EQ(0.0, modified);
  EXPECT_EQ(E_UNEXPECTED, unbound->GetDocumentInfo(3, &flags, &modified, &lock, &path));
}

TEST_F(DocumentStreams, WithoutTheDerivedMarkTheRenditionIsTheFirstStorage) {
  ComPtr<IUnknown> rendition = Storage(&IKSDocument::get_RenditionStorage);
  ComPtr<IKSStorage> typed;
  ASSERT_EQ(S_OK, rendition->QueryInterface(IID_IKSStorage, reinterpret_cast<void**>(&typed)));
  BStr name;
  ASSERT_EQ(S_OK, typed->get_Name(&name));
  EXPECT_EQ(u"REND", std::u16string(name.View()));
}

// The test vault's data store's full-text switch.
void SetFullTextSwitch(DWORD enable) {
  HKEY key = nullptr;
  const std::u16string path = std::u16string(KsGetProductRoot()) + u"\\Installed DataStores\\Main";
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           &key, nullptr));
  RegSetValueExW(key, u"EnableFullTextSearch", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof enable);
  RegCloseKey(key);
}

TEST_F(DocumentStreams, AContentChangeAsksForTheFullTextIndexAndReadingDoesNot) {
  // A section reads the switch afresh when its next unit of work begins.
  auto setSwitch = [&](DWORD enable) {
    ASSERT_NO_FATAL_FAILURE(SetFullTextSwitch(enable));
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
  };
  ASSERT_NO_FATAL_FAILURE(setSwitch(1));
  struct Case {
    const char* what;
    HRESULT (*act)(DocumentStreams&);
    bool marked;
  } cases[] = {
      {"content written", [](DocumentStreams& t) { return t.WriteContent({}) == S_OK ? S_OK : E_FAIL; }, true},
      {"re-index asked", [](DocumentStreams& t) { return t.document_->SetFullTextReindex(); }, true},
      {"content read only",
       [](DocumentStreams& t) {
         ComPtr<IUnknown> stream;
         return t.document_->GetStream(t.Content().Get(), kRead, &stream);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSObject> object = DocumentIn(rootFolder_.Get(), nullptr);
    object_ = object;
    document_ = Wrap(object.Get());
    SetWorkflow(16, User());
    if (!c.marked) {
      // Something to read, written while the index is off.
      ASSERT_NO_FATAL_FAILURE(setSwitch(0));
      ASSERT_EQ(S_OK, WriteContent(Pattern(10, 1)));
      ASSERT_NO_FATAL_FAILURE(setSwitch(1));
    }
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    EXPECT_EQ(S_OK, c.act(*this)) << Text();
    VariantValue mark;
    extended->GetAttribute(BStr(u"_FTUPDATED"), mark.Ptr());
    EXPECT_EQ(c.marked, mark.Type() == VT_DATE);
  }
  ASSERT_NO_FATAL_FAILURE(SetFullTextSwitch(0));
}

}  // namespace
