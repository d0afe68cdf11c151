#include <Com/ComPtr.h>
#include <Com/ConnectionPoints.h>
#include <Com/ObjectRoot.h>

#include "ComContract.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The event interface of these tests is ISupportErrorInfo: "firing" calls InterfaceSupportsErrorInfo.
std::string g_calls;
int g_sourcesDestroyed = 0;

class Sink : public CvObjectRoot, public ISupportErrorInfo {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<Sink, ISupportErrorInfo>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT InterfaceSupportsErrorInfo(REFIID) override {
    g_calls += name;
    if (onFire) onFire();
    return result;
  }
  char name = '?';
  HRESULT result = S_OK;
  std::function<void()> onFire;
};

// A would-be sink without the event interface.
class NotASink : public CvObjectRoot, public IPersist {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<NotASink, IPersist>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
};

class Source : public CvObjectRoot, public IPersist, public CvConnectionPointContainer {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<Source, IPersist>(),
                                             CvEntry<Source, IConnectionPointContainer>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  void FinalRelease() override {
    events.UnadviseAll();
    other.UnadviseAll();
  }
  ~Source() override { ++g_sourcesDestroyed; }
  HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }

  CvConnectionPoint events{IID_ISupportErrorInfo, this};
  CvConnectionPoint other{IID_IExternalConnection, this};
};

class ConnectionPointsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_sourcesDestroyed = 0;
    source_ = new Source;
    ASSERT_EQ(S_OK, CvFinishCreation(source_, IID_IConnectionPointContainer, reinterpret_cast<void**>(&container_)));
    ASSERT_EQ(S_OK, container_->FindConnectionPoint(IID_ISupportErrorInfo, &point_));
  }
  void TearDown() override {
    point_.Reset();
    container_.Reset();
    EXPECT_EQ(1, g_sourcesDestroyed);
    CvExpectNoLiveObjects();
  }

  ComPtr<IUnknown> NewSink(char name, HRESULT result = S_OK, Sink** raw = nullptr) {
    Sink* sink = new Sink;
    sink->name = name;
    sink->result = result;
    if (raw) *raw = sink;
    ComPtr<IUnknown> out;
    EXPECT_EQ(S_OK, CvFinishCreation(sink, IID_IUnknown, reinterpret_cast<void**>(&out)));
    return out;
  }

  Source* source_ = nullptr;  // owned through container_
  ComPtr<IConnectionPointContainer> container_;
  ComPtr<IConnectionPoint> point_;
};

TEST_F(ConnectionPointsTest, ContainerAndPointKeepTheComRules) {
  CvExpectComContract(container_.Get(), {IID_IPersist, IID_IConnectionPointContainer}, {IID_IConnectionPoint});
  CvExpectComContract(point_.Get(), {IID_IConnectionPoint}, {IID_IConnectionPointContainer});
  ULONG before = CvRefCount(container_.Get());
  ComPtr<IConnectionPoint> again = point_;
  EXPECT_EQ(before + 1, CvRefCount(container_.Get()));  // a point counts on its container
}

TEST_F(ConnectionPointsTest, FindAndDescribePoints) {
  ComPtr<IConnectionPoint> missing;
  EXPECT_EQ(CONNECT_E_NOCONNECTION, container_->FindConnectionPoint(IID_IStream, &missing));
  EXPECT_FALSE(missing);
  EXPECT_EQ(E_POINTER, container_->FindConnectionPoint(IID_ISupportErrorInfo, nullptr));
  IID iid{};
  EXPECT_EQ(S_OK, point_->GetConnectionInterface(&iid));
  EXPECT_EQ(IID_ISupportErrorInfo, iid);
  ComPtr<IConnectionPointContainer> back;
  EXPECT_EQ(S_OK, point_->GetConnectionPointContainer(&back));
  EXPECT_EQ(container_.Get(), back.Get());

  ComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(S_OK, container_->EnumConnectionPoints(&points));
  IConnectionPoint* found[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(S_FALSE, points->Next(3, found, &fetched));
  ASSERT_EQ(2u, fetched);
  EXPECT_EQ(point_.Get(), found[0]);
  found[1]->GetConnectionInterface(&iid);
  EXPECT_EQ(IID_IExternalConnection, iid);
  found[0]->Release();
  found[1]->Release();
}

TEST_F(ConnectionPointsTest, CookiesCountUpAndAreNeverReused) {
  ComPtr<IUnknown> a = NewSink('a'), b = NewSink('b');
  ComPtr<IUnknown> stranger;
  ASSERT_EQ(S_OK, CvCreator<NotASink>::CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&stranger)));
  enum Op { kAdvise, kUnadvise };
  struct Step {
    Op op;
    IUnknown* sink;
    DWORD cookie;  // expected from Advise, passed to Unadvise
    HRESULT expected;
  } steps[] = {
      {kAdvise, a.Get(), 1, S_OK},
      {kAdvise, b.Get(), 2, S_OK},
      {kAdvise, stranger.Get(), 0, CONNECT_E_CANNOTCONNECT},
      {kUnadvise, nullptr, 1, S_OK},
      {kUnadvise, nullptr, 1, CONNECT_E_NOCONNECTION},
      {kUnadvise, nullptr, 99, CONNECT_E_NOCONNECTION},
      {kAdvise, a.Get(), 3, S_OK},
      {kAdvise, nullptr, 0, E_POINTER},
  };
  int index = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(index++);
    if (s.op == kAdvise) {
      DWORD cookie = 77;
      EXPECT_EQ(s.expected, point_->Advise(s.sink, &cookie));
      EXPECT_EQ(s.cookie, cookie);
    } else {
      EXPECT_EQ(s.expected, point_->Unadvise(s.cookie));
    }
  }
  ComPtr<IEnumConnections> connections;
  ASSERT_EQ(S_OK, point_->EnumConnections(&connections));
  CONNECTDATA data[2] = {};
  ULONG fetched = 0;
  EXPECT_EQ(S_OK, connections->Next(2, data, &fetched));
  EXPECT_EQ(2u, data[0].dwCookie);
  EXPECT_EQ(3u, data[1].dwCookie);
  for (CONNECTDATA& d : data) {
    ASSERT_NE(nullptr, d.pUnk);
    d.pUnk->Release();
  }
}

TEST_F(ConnectionPointsTest, FireCallsSinksInOrderAndStopsAtAVeto) {
  ComPtr<IUnknown> a = NewSink('a'), b = NewSink('b', E_ABORT), c = NewSink('c');
  DWORD cookies[3];
  point_->Advise(a.Get(), &cookies[0]);
  point_->Advise(b.Get(), &cookies[1]);
  point_->Advise(c.Get(), &cookies[2]);
  auto fire = [&] {
    return source_->events.FireEach<ISupportErrorInfo>(
        [](ISupportErrorInfo* sink) { return sink->InterfaceSupportsErrorInfo(IID_NULL); });
  };
  EXPECT_EQ(E_ABORT, fire());
  EXPECT_EQ("ab", g_calls);
  point_->Unadvise(cookies[1]);
  g_calls.clear();
  EXPECT_EQ(S_OK, fire());
  EXPECT_EQ("ac", g_calls);
}

TEST_F(ConnectionPointsTest, SinkMayUnadviseWhileBeingCalled) {
  Sink* raw = nullptr;
  ComPtr<IUnknown> a = NewSink('a', S_OK, &raw);
  DWORD cookie = 0;
  point_->Advise(a.Get(), &cookie);
  raw->onFire = [&] { EXPECT_EQ(S_OK, point_->Unadvise(cookie)); };
  a.Reset();  // only the connection keeps the sink now, and firing keeps it for the call
  EXPECT_EQ(S_OK, source_->events.Fire([](IUnknown* s) {
    return static_cast<ISupportErrorInfo*>(s)->InterfaceSupportsErrorInfo(IID_NULL);
  }));
  EXPECT_EQ("a", g_calls);
  EXPECT_EQ(0u, source_->events.ConnectionCount());
}

TEST_F(ConnectionPointsTest, APointAloneKeepsTheObjectAlive) {
  container_.Reset();
  EXPECT_EQ(0, g_sourcesDestroyed);
  ComPtr<IConnectionPointContainer> back;
  EXPECT_EQ(S_OK, point_->GetConnectionPointContainer(&back));
  container_ = back;  // TearDown releases both
}

}  // namespace
