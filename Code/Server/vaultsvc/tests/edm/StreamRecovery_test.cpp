// Content-stream recovery: the stream files of a vault that no item names any more are gathered into a directory
// inside the data store's folder for recovery work, each named after its stream's ID; the streams of living
// documents stay; a directory outside the folder is refused; a progress sink can stop the work.
#include "repository/CKSDocumentRepository.h"
#include "DocumentTestModel.h"
#include "edm/KsEdmCodes.h"
#include "KsProductRoot.h"

#include <Base/Utf.h>
#include <Com/OleAuto.h>
#include <Com/StdStream.h>
#include <EventLog/EventLogReader.h>
#include <Registry/Registry.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr LONG kWriteMode = 2;
constexpr HRESULT kCancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A progress sink that answers "stop" (S_FALSE) once it was told stopAt.
class StoppingProgress final : public IKSProgress {
 public:
  explicit StoppingProgress(LONG stopAt) : stopAt_(stopAt) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSProgress) {
      *out = static_cast<IKSProgress*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override { return --count_; }  // lives on the test's stack
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT SetTotal(LONG) override { return S_OK; }
  HRESULT SetPosition(LONG position) override {
    positions.push_back(position);
    return position >= stopAt_ ? S_FALSE : S_OK;
  }
  std::vector<LONG> positions;

 private:
  LONG stopAt_;
  std::atomic<ULONG> count_{1};
};

// Whether an event-log record of event 7 carries a text that ends with ending.
bool Recorded(const std::string& ending) {
  std::vector<CvEventRecord> records;
  if (CvReadEventLog({}, &records) != ERROR_SUCCESS) return false;
  for (const CvEventRecord& record : records) {
    if (record.eventId != 7 || record.strings.empty()) continue;
    const std::string text = WideToUtf8(record.strings[0]);
    if (text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0) {
      return true;
    }
  }
  return false;
}

class StreamRecoveryTest : public DocumentModelTest {
 protected:
  void SetUp() override {
    DocumentModelTest::SetUp();
    if (HasFatalFailure()) return;
    base_ = fs::temp_directory_path() / ("stream-recovery-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    fs::create_directories(base_ / "recovery");
    HKEY key = nullptr;
    const std::u16string path = std::u16string(KsGetProductRoot()) + u"\\Installed DataStores\\Main";
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const std::u16string folder = Utf8ToWide((base_ / "recovery").string());
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, u"RecoveryLogFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t))));
    RegCloseKey(key);
  }
  void TearDown() override {
    repository_.Reset();
    fs::remove_all(base_);
    DocumentModelTest::TearDown();
  }
  CKSDocumentRepository* Repository() {
    if (!repository_) {
      repository_.Attach(new CKSDocumentRepository(nullptr));
      EXPECT_EQ(S_OK, repository_->InitializeSection(section_.Get())) << Text();
    }
    return repository_.Get();
  }
  static void Write(IUnknown* opened, const std::string& content) {
    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, opened->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)));
    ULONG written = 0;
    ASSERT_EQ(S_OK, stream->Write(content.data(), static_cast<ULONG>(content.size()), &written));
  }
  // A document with content, and content streams of IDs no item has; committed.
  void MakeStreams(int orphans) {
    ComPtr<IKSObject> kept = NewDocument(u"Kept");
    ASSERT_EQ(S_OK, rootFolder_->AddRelation(nullptr, kept.Get(), kKsDocumentContainmentLink, 1)) << Text();
    ASSERT_EQ(S_OK, kept->GetID(&keptId_));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore));
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument"), &cls));
    ASSERT_EQ(S_OK, cls->GetStorage(BStr(u"CONT"), &storage_)) << Text();
    ComPtr<IInternalKSObject> internal;
    ASSERT_EQ(S_OK, kept->QueryInterface(IID_IInternalKSObject, reinterpret_cast<void**>(&internal)));
    ComPtr<IUnknown> opened;
    ASSERT_TRUE(SUCCEEDED(internal->OpenStorageStream(1, storage_.Get(), kWriteMode, IID_IStream, &opened)));
    Write(opened.Get(), "kept content");
    ComPtr<IKSStreamService> streams;
    ASSERT_EQ(S_OK, extended_->get_StreamService(&streams)) << Text();
    for (int i = 0; i < orphans; ++i) {
      GUID id{};
      ASSERT_EQ(S_OK, CoCreateGuid(&id));
      ComPtr<IUnknown> orphan;
      ASSERT_EQ(S_OK, streams->Open(id, u"CONT", kWriteMode, IID_IStream, reinterpret_cast<void**>(&orphan)));
      Write(orphan.Get(), "orphan " + std::to_string(i));
      orphans_.push_back(id);
    }
    // The work is on disk once its section ends; the tests go on in a new one.
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    kept.Reset();
    internal.Reset();
    opened.Reset();
    streams.Reset();
    storage_.Reset();
    cls.Reset();
    metaStore.Reset();
    rootFolder_.Reset();
    ASSERT_NO_FATAL_FAILURE(Open());
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    ASSERT_EQ(S_OK, root->GetUniqueChild(kKsRootFolderLink, &rootFolder_)) << Text();
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore));
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument"), &cls));
    ASSERT_EQ(S_OK, cls->GetStorage(BStr(u"CONT"), &storage_)) << Text();
  }
  static std::string Braced(const GUID& id) {
    OLECHAR text[40];
    StringFromGUID2(id, text, 40);
    return WideToUtf8(text);
  }
  std::string KeptContent() {
    ComPtr<IKSObject> kept;
    EXPECT_EQ(S_OK, section_->OpenObject(keptId_, &kept)) << Text();
    ComPtr<IInternalKSObject> internal;
    kept->QueryInterface(IID_IInternalKSObject, reinterpret_cast<void**>(&internal));
    ComPtr<IUnknown> opened;
    EXPECT_TRUE(SUCCEEDED(internal->OpenStorageStream(1, storage_.Get(), 0, IID_IStream, &opened))) << Text();
    if (!opened) return {};
    ComPtr<IStream> stream;
    opened->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream));
    char buffer[64] = {};
    ULONG read = 0;
    stream->Read(buffer, sizeof buffer, &read);
    return std::string(buffer, read);
  }

  fs::path base_;
  GUID keptId_{};
  ComPtr<IDispatch> storage_;
  std::vector<GUID> orphans_;
  ComPtr<CKSDocumentRepository> repository_;
};

TEST_F(StreamRecoveryTest, StreamsWithoutAnItemAreGatheredAndLivingOnesStay) {
  ASSERT_NO_FATAL_FAILURE(MakeStreams(2));
  const fs::path target = base_ / "recovery" / "found" / "deeper";
  LONG count = -1;
  ASSERT_EQ(S_OK, Repository()->RecoverContentStreams(BStr(Utf8ToWide(target.string())).Get(), nullptr, &count))
      << Text();
  EXPECT_EQ(2, count);
  for (size_t i = 0; i < orphans_.size(); ++i) {
    EXPECT_EQ("orphan " + std::to_string(i), ReadFile(target / Braced(orphans_[i])));
  }
  EXPECT_EQ("kept content", KeptContent());
  EXPECT_TRUE(Recorded("' has finished. 2 streams were recovered."));
  // Nothing is left to gather.
  EXPECT_EQ(S_FALSE, Repository()->RecoverContentStreams(BStr(u"again").Get(), nullptr, &count)) << Text();
  EXPECT_EQ(0, count);
  EXPECT_TRUE(Recorded("' has finished. 0 streams were recovered."));
}

TEST_F(StreamRecoveryTest, ADirectoryOutsideTheFolderIsRefusedAndNothingMoves) {
  ASSERT_NO_FATAL_FAILURE(MakeStreams(1));
  LONG count = -1;
  const std::string outside = (base_ / "elsewhere").string();
  EXPECT_EQ(E_ACCESSDENIED, Repository()->RecoverContentStreams(BStr(Utf8ToWide(outside)).Get(), nullptr, &count));
  EXPECT_EQ(E_ACCESSDENIED, Repository()->RecoverContentStreams(BStr(u"..\\..\\up").Get(), nullptr, &count));
  EXPECT_EQ(0, count);
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_EQ(E_INVALIDARG, Repository()->RecoverContentStreams(nullptr, nullptr, &count));
  ComPtr<CKSDocumentRepository> closed;
  closed.Attach(new CKSDocumentRepository(nullptr));
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, closed->RecoverContentStreams(BStr(u"x").Get(), nullptr, &count));
  // The stream is still there to be gathered.
  ASSERT_EQ(S_OK, Repository()->RecoverContentStreams(BStr(u"in").Get(), nullptr, &count)) << Text();
  EXPECT_EQ(1, count);
}

TEST_F(StreamRecoveryTest, ASinkThatAsksToStopEndsTheWorkWithTheCountSoFar) {
  ASSERT_NO_FATAL_FAILURE(MakeStreams(4));
  StoppingProgress sink(3);
  LONG count = -1;
  EXPECT_EQ(kCancelled, Repository()->RecoverContentStreams(BStr(u"some").Get(), &sink, &count));
  EXPECT_EQ(3, count);
  EXPECT_EQ((std::vector<LONG>{1, 2, 3}), sink.positions);
  EXPECT_TRUE(Recorded("' has canceled. 3 streams were recovered."));
  size_t gathered = 0;
  for (const auto& entry : fs::directory_iterator(base_ / "recovery" / "some")) gathered += entry.is_regular_file();
  EXPECT_EQ(3u, gathered);
  ASSERT_EQ(S_OK, Repository()->RecoverContentStreams(BStr(u"rest").Get(), nullptr, &count)) << Text();
  EXPECT_EQ(1, count);
}

}  // namespace
