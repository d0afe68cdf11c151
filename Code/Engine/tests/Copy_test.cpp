// The item copy service of a transaction: class, state, the attributes seen through the levels at the base
// moment written at the target level, the content streams; refusals; a full disk while copying streams.
#include "ServerFixture.h"
#include "StreamFolder.h"

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const GUID kClass = TestId(100);
const GUID kLevel1 = TestId(201), kLevel2 = TestId(202), kTarget = TestId(203);
const GUID kSource = TestId(1), kCopy = TestId(2);

StoreValue Text(const std::u16string& s) {
  StoreValue v;
  v.vt = VT_BSTR;
  v.s = s;
  return v;
}

class CopyTest : public ServerBackendFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    CreateAndOpen();
    ComPtr<IUnknown> t = Begin();
    StoreTransaction& s = Inner(t.Get());
    ASSERT_EQ(s.CreateItem(kSource, kClass), S_OK);
    ASSERT_EQ(s.SetItemState(kSource, 0x310), S_OK);
    ASSERT_EQ(s.WriteAttribute(kSource, u"Set._FREE", 0, {}, Text(u"context-free")), S_OK);
    ASSERT_EQ(s.WriteAttribute(kSource, u"Set._LEVEL", 1, {kLevel1}, Text(u"in level 1")), S_OK);
    ASSERT_EQ(s.WriteAttribute(kSource, u"Set._OTHER", 1, {kLevel2}, Text(u"in level 2 only")), S_OK);
    ASSERT_EQ(s.AddLink({kSource, TestId(50), GUID_NULL, TestId(60)}, 0xFFFF, 7, {}), S_OK);
    ASSERT_EQ(Commit(t.Get()), S_OK);
    WriteFile(StreamFolder(streamDir).StreamPath(kSource, u"CONT"), "the content");
  }

  HRESULT CopyIn(IUnknown* transaction, DATE baseMoment, const GUID& newId = kCopy) {
    ComPtr<IKSItemCopyService> copier;
    HRESULT hr = transaction->QueryInterface(IID_IKSItemCopyService, reinterpret_cast<void**>(copier.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) return hr;
    GUID levels[] = {kLevel1};
    return copier->Copy(kSource, newId, baseMoment, 1, levels, 0, kTarget);
  }

  static std::u16string Read(StoreTransaction& s, const GUID& item, const std::u16string& name, const StorePath& path) {
    StoreValue v;
    return s.ReadAttribute(item, name, path, &v) == S_OK ? v.s : u"<none>";
  }
};

}  // namespace

TEST_P(CopyTest, TheCopyCarriesClassStateVisibleAttributesAndStreams) {
  ComPtr<IUnknown> t = Begin();
  ASSERT_EQ(CopyIn(t.Get(), 0), S_OK) << WideToUtf8(TestErrorText());
  StoreTransaction& s = Inner(t.Get());
  StoreItem item;
  ASSERT_EQ(s.GetItem(kCopy, &item), S_OK);
  EXPECT_EQ(item.classId, kClass);
  EXPECT_EQ(item.state, 0x310);

  struct Case {
    const char16_t* name;
    const char16_t* atTarget;
    int32_t mode;
  } cases[] = {
      {u"Set._FREE", u"context-free", 0},
      {u"Set._LEVEL", u"in level 1", 1},
      {u"Set._OTHER", u"<none>", 0},  // not in the copied levels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    EXPECT_EQ(Read(s, kCopy, c.name, {kTarget}), c.atTarget);
    EXPECT_EQ(Read(s, kCopy, c.name, {}), u"<none>");  // written at the target level, not context-free
    StoreValue v;
    StoreAttribute row;
    if (s.ReadAttribute(kCopy, c.name, {kTarget}, &v, &row) == S_OK) {
      EXPECT_EQ(row.mode, c.mode);
      EXPECT_EQ(row.level, kTarget);
    }
  }
  std::vector<StoreLink> links;
  StoreLinkFilter byParent;
  byParent.parent = kCopy;
  byParent.anyLevel = true;
  ASSERT_EQ(s.FindLinks(byParent, {}, &links), S_OK);
  EXPECT_TRUE(links.empty());

  const std::string copiedPath = StreamFolder(streamDir).StreamPath(kCopy, u"CONT");
  EXPECT_FALSE(fs::exists(copiedPath)) << "the copied stream is published at commit";
  ASSERT_EQ(Commit(t.Get()), S_OK);
  EXPECT_TRUE(HasItem(kCopy));
  std::ifstream copied(copiedPath);
  std::string content;
  std::getline(copied, content);
  EXPECT_EQ(content, "the content");
}

TEST_P(CopyTest, ABaseMomentInThePastCopiesTheValuesOfThen) {
  const DATE before = Inner(Begin().Get()).GetStore().LastMoment();
  {
    ComPtr<IUnknown> t = Begin();
    ASSERT_EQ(Inner(t.Get()).WriteAttribute(kSource, u"Set._LEVEL", 1, {kLevel1}, Text(u"changed later")), S_OK);
    ASSERT_EQ(Commit(t.Get()), S_OK);
  }
  ComPtr<IUnknown> t = Begin();
  ASSERT_EQ(CopyIn(t.Get(), before), S_OK) << WideToUtf8(TestErrorText());
  EXPECT_EQ(Read(Inner(t.Get()), kCopy, u"Set._LEVEL", {kTarget}), u"in level 1");
}

TEST_P(CopyTest, RefusalsLeaveNothingBehind) {
  CommitItem(TestId(3));
  struct Case {
    const char* what;
    GUID source, target;
    HRESULT expected;
  } cases[] = {
      {"no such source", TestId(99), kCopy, KSCI_E_NOOBJECT},
      {"target ID in use", kSource, TestId(3), E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IUnknown> t = Begin();
    ComPtr<IKSItemCopyService> copier;
    ASSERT_EQ(t->QueryInterface(IID_IKSItemCopyService, reinterpret_cast<void**>(copier.ReleaseAndGetAddressOf())), S_OK);
    EXPECT_EQ(copier->Copy(c.source, c.target, 0, 0, nullptr, 0, GUID_NULL), c.expected);
    EXPECT_FALSE(TestErrorText().empty());
    EXPECT_EQ(copier->Copy(kSource, kCopy, 0, 2, nullptr, 0, GUID_NULL), E_INVALIDARG);  // levels missing
  }
  EXPECT_FALSE(fs::exists(StreamFolder(streamDir).StreamPath(kCopy, u"CONT")));

  VARIANT past;
  VariantInit(&past);
  past.vt = VT_DATE;
  past.date = Inner(Begin().Get()).GetStore().LastMoment();
  ComPtr<IUnknown> history;
  ASSERT_EQ(server->BeginTransaction(&past, nullptr, nullptr, 0, nullptr, 2, history.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(CopyIn(history.Get(), 0), E_ACCESSDENIED);
}

// Streams are staged for the target's folder: a target folder that cannot be made (a file holds its name)
// fails the copy whole, and an aborted copy leaves no streams behind.
TEST_P(CopyTest, AFailureWhileCopyingStreamsFailsTheWholeCopy) {
  const std::string folder = StreamFolder(streamDir).ItemFolder(kCopy);
  fs::create_directories(fs::path(folder).parent_path());
  std::ofstream(folder) << "not a folder";
  ComPtr<IUnknown> t = Begin();
  EXPECT_LT(CopyIn(t.Get(), 0), 0);
  StoreItem item;
  EXPECT_EQ(Inner(t.Get()).GetItem(kCopy, &item), KSCI_E_NOOBJECT);
  EXPECT_TRUE(fs::is_regular_file(folder));
  fs::remove(folder);

  ASSERT_EQ(CopyIn(t.Get(), 0), S_OK);
  ASSERT_EQ(Abort(t.Get()), S_OK);
  EXPECT_FALSE(fs::exists(folder)) << "an aborted copy leaves no streams";
}

INSTANTIATE_TEST_SUITE_P(Backends, CopyTest, ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres),
                         StoreBackendName);
