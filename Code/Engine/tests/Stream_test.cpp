// The stream service: content streams as files under the stream root, their information, compression
// marks, frozen versions, enumeration (orphans included) and a full disk (a stream file on /dev/full).
#include "ServerFixture.h"
#include "StreamFolder.h"
#include "StreamService.h"

#include <unistd.h>

#include <set>

namespace fs = std::filesystem;

namespace {

const GUID kServiceId = {0x164E69E1, 0x45D2, 0x11D3, {0xBB, 0xFD, 0x00, 0x80, 0x48, 0xC2, 0xA9, 0xC2}};

class StreamTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    StreamServiceCreate(streamDir, dataDir, IID_IKSStreamService, reinterpret_cast<void**>(streams.ReleaseAndGetAddressOf()));
    ASSERT_TRUE(streams);
  }

  HRESULT Open(const GUID& id, const char16_t* name, long mode, ComPtr<IStream>& out) {
    return streams->Open(id, name, mode, IID_IStream, reinterpret_cast<void**>(out.ReleaseAndGetAddressOf()));
  }

  void Put(const GUID& id, const char16_t* name, const std::string& content) {
    ComPtr<IStream> s;
    ASSERT_EQ(Open(id, name, 2, s), S_OK) << WideToUtf8(TestErrorText());
    ULONG written = 0;
    ASSERT_EQ(s->Write(content.data(), static_cast<ULONG>(content.size()), &written), S_OK);
    ASSERT_EQ(s->Commit(0), S_OK);
  }

  std::string Get(const GUID& id, const char16_t* name) {
    ComPtr<IStream> s;
    if (Open(id, name, 0, s) != S_OK) return "<missing>";
    char buffer[256];
    ULONG read = 0;
    s->Read(buffer, sizeof buffer, &read);
    return std::string(buffer, read);
  }

  ComPtr<IKSStreamService> streams;
};

// The stream service as a transaction of a store on each back end hands it out.
class StreamBackendTest : public StreamTest, public ::testing::WithParamInterface<StoreBackend> {
 protected:
  StoreBackend Backend() const override { return GetParam(); }
};

}  // namespace

TEST_P(StreamBackendTest, TheTransactionHandsOutTheServiceOverTheStoresRoot) {
  CreateAndOpen();
  ComPtr<IUnknown> t = Begin();
  ComPtr<IKSServiceProvider> provider;
  ASSERT_EQ(t->QueryInterface(IID_IKSServiceProvider, reinterpret_cast<void**>(provider.ReleaseAndGetAddressOf())), S_OK);
  ComPtr<IUnknown> service;
  ASSERT_EQ(provider->GetService(kServiceId, service.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IKSStreamService> viaTransaction;
  ASSERT_EQ(service->QueryInterface(IID_IKSStreamService, reinterpret_cast<void**>(viaTransaction.ReleaseAndGetAddressOf())), S_OK);
  BSTR rootPath = nullptr;
  ASSERT_EQ(viaTransaction->GetRootPath(&rootPath), S_OK);
  EXPECT_EQ(WideToUtf8(rootPath), streamDir);
  SysFreeString(rootPath);
}

// Through a transaction, stream changes follow it: its own reads see them, others see the committed content
// until the commit, an abort (or a crash: the transaction never committing) leaves the committed content, and
// a transaction at a past moment refuses to change streams.
class TransactionStreamTest : public StreamBackendTest {
 protected:
  void SetUp() override {
    StreamBackendTest::SetUp();
    CreateAndOpen();
    Put(TestId(1), u"CONT", "committed");
  }
  ComPtr<IKSStreamService> ServiceOf(IUnknown* transaction) {
    ComPtr<IKSServiceProvider> provider;
    EXPECT_EQ(transaction->QueryInterface(IID_IKSServiceProvider, reinterpret_cast<void**>(provider.ReleaseAndGetAddressOf())), S_OK);
    ComPtr<IUnknown> service;
    EXPECT_EQ(provider->GetService(kServiceId, service.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IKSStreamService> out;
    EXPECT_EQ(service->QueryInterface(IID_IKSStreamService, reinterpret_cast<void**>(out.ReleaseAndGetAddressOf())), S_OK);
    return out;
  }
  HRESULT Write(IKSStreamService* service, const GUID& id, const char16_t* name, const std::string& content) {
    ComPtr<IStream> s;
    HRESULT hr = service->Open(id, name, 2, IID_IStream, reinterpret_cast<void**>(s.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) return hr;
    ULARGE_INTEGER zero{};
    s->SetSize(zero);
    ULONG written = 0;
    return s->Write(content.data(), static_cast<ULONG>(content.size()), &written);
  }
  std::string Read(IKSStreamService* service, const GUID& id, const char16_t* name) {
    ComPtr<IStream> s;
    if (service->Open(id, name, 0, IID_IStream, reinterpret_cast<void**>(s.ReleaseAndGetAddressOf())) != S_OK) return "<missing>";
    char buffer[256];
    ULONG read = 0;
    s->Read(buffer, sizeof buffer, &read);
    return std::string(buffer, read);
  }
};

TEST_P(TransactionStreamTest, ChangesShowAtCommitAndAnAbortLeavesTheCommittedContent) {
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "abort");
    ComPtr<IUnknown> t = Begin();
    ComPtr<IKSStreamService> service = ServiceOf(t.Get());
    ASSERT_EQ(Write(service.Get(), TestId(1), u"CONT", "changed"), S_OK);
    ASSERT_EQ(Write(service.Get(), TestId(2), u"NEW", "new item's"), S_OK);
    ASSERT_EQ(service->DeleteStream(TestId(1), u"OLD"), STG_E_PATHNOTFOUND);
    EXPECT_EQ(Read(service.Get(), TestId(1), u"CONT"), "changed");
    EXPECT_EQ(Get(TestId(1), u"CONT"), "committed") << "not yet committed";
    EXPECT_EQ(Get(TestId(2), u"NEW"), "<missing>");
    ASSERT_EQ(commit ? Commit(t.Get()) : Abort(t.Get()), S_OK);
    EXPECT_EQ(Get(TestId(1), u"CONT"), commit ? "changed" : "committed");
    EXPECT_EQ(Get(TestId(2), u"NEW"), commit ? "new item's" : "<missing>");
    if (!commit) {
      EXPECT_FALSE(fs::exists(StreamFolder(streamDir).ItemFolder(TestId(2))));
    }
    for (const auto& e : fs::recursive_directory_iterator(streamDir)) {
      EXPECT_NE(e.path().parent_path().filename(), "~staging") << "a staged file stayed: " << e.path();
    }
  }

  // A removal shows inside the transaction at once and outside at commit.
  ComPtr<IUnknown> t = Begin();
  ComPtr<IKSStreamService> service = ServiceOf(t.Get());
  ASSERT_EQ(service->DeleteStream(TestId(1), u"CONT"), S_OK);
  EXPECT_EQ(Read(service.Get(), TestId(1), u"CONT"), "<missing>");
  EXPECT_EQ(Get(TestId(1), u"CONT"), "changed");
  ASSERT_EQ(Commit(t.Get()), S_OK);
  EXPECT_EQ(Get(TestId(1), u"CONT"), "<missing>");
  // Its last stream gone, the item's folder goes too: a folder without streams means a lost file.
  EXPECT_FALSE(fs::exists(StreamFolder(streamDir).ItemFolder(TestId(1))));
}

// Two transactions stage streams of one item that has none yet; the second aborts before the first commits. The
// abort takes only what its own transaction made: the first one's committed stream is there for every reader
// (the files as any process finds them, and a transaction begun afterwards), whichever name the other wrote.
TEST_P(TransactionStreamTest, AnAbortBesideACommitOfTheSameItemLeavesTheCommittedStream) {
  uint32_t n = 10;
  for (const char16_t* other : {u"b", u"a"}) {
    SCOPED_TRACE(WideToUtf8(other));
    const GUID id = TestId(++n);
    ComPtr<IUnknown> t1 = Begin(), t2 = Begin();
    ComPtr<IKSStreamService> s1 = ServiceOf(t1.Get()), s2 = ServiceOf(t2.Get());
    ASSERT_EQ(Write(s1.Get(), id, u"a", "first's"), S_OK);
    ASSERT_EQ(Write(s2.Get(), id, other, "second's"), S_OK);
    ASSERT_EQ(Abort(t2.Get()), S_OK);
    ASSERT_EQ(Commit(t1.Get()), S_OK);
    EXPECT_EQ(Get(id, u"a"), "first's");
    ComPtr<IUnknown> after = Begin();
    EXPECT_EQ(Read(ServiceOf(after.Get()).Get(), id, u"a"), "first's");
    if (std::u16string(other) != u"a") EXPECT_EQ(Get(id, other), "<missing>");
  }
}

// A name whose file would pass the file system's limit for a name (about 51 characters that are not letters or
// digits) is refused at the open, in and outside a transaction, before anything is written; a name just inside
// the limit is written, committed and read back.
TEST_P(TransactionStreamTest, NamesTooLongForAFileAreRefusedAtTheOpen) {
  const std::u16string fits(50, u'\u00e9'), tooLong(51, u'\u00e9');
  ComPtr<IStream> s;
  EXPECT_EQ(Open(TestId(5), tooLong.c_str(), 2, s), kStreamNameInvalid);
  ComPtr<IUnknown> t = Begin();
  ComPtr<IKSStreamService> service = ServiceOf(t.Get());
  EXPECT_EQ(Write(service.Get(), TestId(5), tooLong.c_str(), "lost?"), kStreamNameInvalid);
  EXPECT_FALSE(TestErrorText().empty());
  ASSERT_EQ(Write(service.Get(), TestId(5), fits.c_str(), "kept"), S_OK);
  ASSERT_EQ(Commit(t.Get()), S_OK);
  EXPECT_EQ(Get(TestId(5), fits.c_str()), "kept");
  EXPECT_EQ(streams->Compress(TestId(5), fits.c_str(), 1), S_OK) << "the compression marker fits too";
}

TEST_P(TransactionStreamTest, APastMomentRefusesStreamWrites) {
  VARIANT past;
  VariantInit(&past);
  past.vt = VT_DATE;
  past.date = Inner(Begin().Get()).GetStore().LastMoment();
  ComPtr<IUnknown> t;
  ASSERT_EQ(server->BeginTransaction(&past, nullptr, nullptr, 0, nullptr, 2, t.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IKSStreamService> service = ServiceOf(t.Get());
  EXPECT_EQ(Write(service.Get(), TestId(1), u"CONT", "changed"), E_ACCESSDENIED);
  EXPECT_EQ(service->DeleteStream(TestId(1), u"CONT"), E_ACCESSDENIED);
  EXPECT_EQ(Read(service.Get(), TestId(1), u"CONT"), "committed");
  EXPECT_EQ(Get(TestId(1), u"CONT"), "committed");
}

TEST_F(StreamTest, WrittenStreamsReadBackWithTheirFileAndName) {
  Put(TestId(1), u"CONT", "hello, stream");
  EXPECT_EQ(Get(TestId(1), u"CONT"), "hello, stream");

  ComPtr<IStream> s;
  ASSERT_EQ(Open(TestId(1), u"CONT", 0, s), S_OK);
  STATSTG stat;
  ASSERT_EQ(s->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(stat.cbSize.QuadPart, 13u);
  ASSERT_NE(stat.pwcsName, nullptr);
  const std::string relative = WideToUtf8(stat.pwcsName);
  CoTaskMemFree(stat.pwcsName);
  EXPECT_TRUE(fs::is_regular_file(streamDir + "/" + relative)) << relative;
  ASSERT_EQ(s->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.pwcsName, nullptr);

  ComPtr<IKSStreamFile> file;
  ASSERT_EQ(s->QueryInterface(IID_IKSStreamFile, reinterpret_cast<void**>(file.ReleaseAndGetAddressOf())), S_OK);
  LPOLESTR path = nullptr;
  ASSERT_EQ(file->GetFilePath(&path, 0, 0), S_OK);
  EXPECT_EQ(WideToUtf8(path), streamDir + "/" + relative);
  CoTaskMemFree(path);

  // Opened for reading: writes are refused and the content stays.
  EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
  // A clone reads on its own position.
  ComPtr<IStream> clone;
  ASSERT_EQ(s->Clone(clone.ReleaseAndGetAddressOf()), S_OK);
  LARGE_INTEGER seven{};
  seven.QuadPart = 7;
  ASSERT_EQ(clone->Seek(seven, STREAM_SEEK_SET, nullptr), S_OK);
  char buffer[16] = {};
  ULONG read = 0;
  EXPECT_EQ(clone->Read(buffer, sizeof buffer, &read), S_FALSE);
  EXPECT_EQ(std::string(buffer, read), "stream");
}

TEST_F(StreamTest, MissingStreamsAndBadArgumentsFail) {
  ComPtr<IStream> s;
  struct Case {
    const char* what;
    const char16_t* name;
    long mode;
    HRESULT expected;
  } cases[] = {
      {"missing stream, read mode", u"CONT", 0, STG_E_PATHNOTFOUND},
      {"missing stream, mode 1 reads too", u"CONT", 1, STG_E_PATHNOTFOUND},
      {"no name", nullptr, 2, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Open(TestId(9), c.name, c.mode, s), c.expected);
    EXPECT_FALSE(s);
    EXPECT_FALSE(TestErrorText().empty());
  }
  ComPtr<IKSStreamService> rootless;
  StreamServiceCreate("", dataDir, IID_IKSStreamService, reinterpret_cast<void**>(rootless.ReleaseAndGetAddressOf()));
  EXPECT_EQ(rootless->Open(TestId(1), u"CONT", 2, IID_IStream, reinterpret_cast<void**>(s.ReleaseAndGetAddressOf())),
            STG_E_PATHNOTFOUND);
}

TEST_F(StreamTest, AnyNameIsOneStreamAndEnumerationFindsThemAll) {
  const char16_t* names[] = {u"CONT", u"REND", u"", u"a/b\\c", u".hidden", u"_TestStream", u"\u00dcml\u00e4ut~%"};
  for (const char16_t* name : names) Put(TestId(3), name, WideToUtf8(name) + "!");
  Put(TestId(4), u"CONT", "orphan: no item has this ID");
  for (const char16_t* name : names) {
    SCOPED_TRACE(WideToUtf8(name));
    EXPECT_EQ(Get(TestId(3), name), WideToUtf8(name) + "!");
  }
  EXPECT_EQ(Get(TestId(3), u"cont"), "<missing>");  // names keep their case

  ComPtr<IKSEnumStreamEntries> entries;
  ASSERT_EQ(streams->EnumStreams(nullptr, entries.ReleaseAndGetAddressOf()), S_OK);
  std::set<std::u16string> seen;
  KSSTREAMENTRY batch[50];
  ULONG fetched = 0;
  HRESULT hr = S_OK;
  while (hr == S_OK) {
    hr = entries->Next(50, batch, &fetched);
    EXPECT_LE(fetched, 42u);
    for (ULONG i = 0; i < fetched; ++i) {
      seen.insert(std::u16string(batch[i].contentId == TestId(4) ? u"4:" : u"3:") + batch[i].name);
      EXPECT_NE(batch[i].stream, nullptr);
      CoTaskMemFree(batch[i].name);
      if (batch[i].stream) batch[i].stream->Release();
    }
  }
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_EQ(seen.size(), std::size(names) + 1);
  EXPECT_TRUE(seen.count(u"4:CONT"));
}

// Stream names live in file names, one code unit at a time: even a lone surrogate, which no database text can
// hold, names its own stream, apart from the replacement character a conversion would make of it.
TEST_F(StreamTest, NamesOfEveryCodeUnitAreKeptExactly) {
  const std::u16string names[] = {u"a\xD800", u"a\xFFFD", u"\xDC00z", u"\xD83D\xD83D", u"\xFFFF", u"\xFFFE",
                                  u"\xFEFFx", u"x"};
  for (const std::u16string& name : names) Put(TestId(5), name.c_str(), WideToUtf8(name) + "!");
  for (const std::u16string& name : names) {
    SCOPED_TRACE(WideToUtf8(name));
    EXPECT_EQ(Get(TestId(5), name.c_str()), WideToUtf8(name) + "!");
  }
  ComPtr<IKSEnumStreamEntries> entries;
  ASSERT_EQ(streams->EnumStreams(nullptr, entries.ReleaseAndGetAddressOf()), S_OK);
  std::set<std::u16string> seen;
  KSSTREAMENTRY batch[16];
  ULONG fetched = 0;
  for (HRESULT hr = S_OK; hr == S_OK;) {
    hr = entries->Next(16, batch, &fetched);
    for (ULONG i = 0; i < fetched; ++i) {
      seen.insert(batch[i].name);
      CoTaskMemFree(batch[i].name);
      if (batch[i].stream) batch[i].stream->Release();
    }
  }
  EXPECT_EQ(seen, std::set<std::u16string>(std::begin(names), std::end(names)));
}

TEST_F(StreamTest, CompressionMarksAndInformation) {
  EXPECT_EQ(streams->IsCompressed(TestId(1), u"CONT"), STG_E_PATHNOTFOUND);
  Put(TestId(1), u"CONT", "12345");
  EXPECT_EQ(streams->IsCompressed(TestId(1), u"CONT"), S_FALSE);
  ASSERT_EQ(streams->Compress(TestId(1), u"CONT", 1), S_OK);
  EXPECT_EQ(streams->IsCompressed(TestId(1), u"CONT"), S_OK);

  ComPtr<IKSStreamInfo> info;
  ASSERT_EQ(streams->QueryInterface(IID_IKSStreamInfo, reinterpret_cast<void**>(info.ReleaseAndGetAddressOf())), S_OK);
  struct Case {
    long kind;
    long flags;
  } cases[] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    KSSTREAMINFO record;
    ASSERT_EQ(info->GetInfo(TestId(1), u"CONT", c.kind, &record), S_OK);
    EXPECT_EQ(record.flags, c.flags);
    EXPECT_NE(record.path, nullptr);
    if (c.kind & 2) {
      EXPECT_EQ(record.compressed, 1);
    }
    if (c.kind & 4) {
      EXPECT_EQ(record.value1, 5);
    }
    SysFreeString(record.path);
  }
  KSSTREAMINFO record;
  EXPECT_EQ(info->GetInfo(TestId(2), u"CONT", 0, &record), STG_E_PATHNOTFOUND);
}

TEST_F(StreamTest, FrozenVersionsRefuseWritesAndRemovalTakesEverything) {
  Put(TestId(5), u"CONT", "version one");
  Put(TestId(5), u"REND", "rendition");
  ComPtr<IKSItemCopyService> versions;
  ASSERT_EQ(streams->QueryInterface(IID_IKSItemCopyService, reinterpret_cast<void**>(versions.ReleaseAndGetAddressOf())), S_OK);
  EXPECT_EQ(versions->Copy(TestId(5), TestId(6), 0, 0, nullptr, 0, GUID_NULL), E_NOTIMPL);

  ASSERT_EQ(versions->TakeVersionItem(TestId(5)), S_OK);
  ComPtr<IStream> s;
  EXPECT_EQ(Open(TestId(5), u"CONT", 2, s), STG_E_ACCESSDENIED);
  EXPECT_EQ(Get(TestId(5), u"CONT"), "version one");
  EXPECT_EQ(versions->RecordVersionPair(TestId(5), TestId(6), 1.0, 1.0), S_OK);

  ASSERT_EQ(versions->RemoveStreams(TestId(5)), S_OK);
  EXPECT_EQ(Get(TestId(5), u"REND"), "<missing>");
  EXPECT_EQ(versions->RemoveStreams(TestId(5)), S_OK);  // nothing left: still fine
  Put(TestId(5), u"CONT", "writable again");            // the freeze went with the streams
  EXPECT_EQ(streams->DeleteStream(TestId(5), u"CONT"), S_OK);
  EXPECT_EQ(streams->DeleteStream(TestId(5), u"CONT"), STG_E_PATHNOTFOUND);
}

TEST_F(StreamTest, AFullDiskIsReportedAsMediumFull) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  Put(TestId(7), u"CONT", "");
  ComPtr<IStream> s;
  ASSERT_EQ(Open(TestId(7), u"CONT", 0, s), S_OK);
  STATSTG stat;
  ASSERT_EQ(s->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  const std::string file = streamDir + "/" + WideToUtf8(stat.pwcsName);
  CoTaskMemFree(stat.pwcsName);
  s = nullptr;
  fs::remove(file);
  fs::create_symlink("/dev/full", file);

  ASSERT_EQ(Open(TestId(7), u"CONT", 2, s), S_OK);
  ULONG written = 99;
  EXPECT_EQ(s->Write("data", 4, &written), STG_E_MEDIUMFULL);
  EXPECT_EQ(written, 0u);
  EXPECT_FALSE(TestErrorText().empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, StreamBackendTest, ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres),
                         StoreBackendName);
INSTANTIATE_TEST_SUITE_P(Backends, TransactionStreamTest,
                         ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres), StoreBackendName);
