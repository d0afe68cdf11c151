// The COM object base: reference counting with aggregation, interface answers, strong connections and the
// running-objects tracker, error publication, internal flags and the object counter.
#include "CKSObjectCounter.h"
#include "KsProductRoot.h"
#include "KsRunningObjectTracking.h"
#include "ObjsrvTestSupport.h"

#include <Com/ClassFactory.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A base object that records its hooks and its destruction.
class Probe final : public CKSObjectCounter {
 public:
  Probe(IUnknown* outer, bool* destroyed) : CKSObjectCounter(Aggregated{}, outer), destroyed_(destroyed) {}
  explicit Probe(bool* destroyed = nullptr) : CKSObjectCounter(nullptr), destroyed_(destroyed) {}
  std::vector<std::string> hooks;

 protected:
  ~Probe() override {
    if (destroyed_) *destroyed_ = true;
  }
  void OnAddConnection(LONG count) override { hooks.push_back("add" + std::to_string(count)); }
  void OnReleaseConnection(LONG count) override { hooks.push_back("release" + std::to_string(count)); }
  void OnLastConnectionReleased() override { hooks.push_back("last"); }

 private:
  bool* destroyed_;
};

// A controlling object that counts its references and answers nothing.
struct CountingOuter : IUnknown {
  LONG refs = 1;
  int queries = 0;
  HRESULT QueryInterface(REFIID, void** ppv) override {
    ++queries;
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
};

TEST(ObjectBase, FreshObjectLivesUntilTheCreatorsReferenceGoes) {
  bool destroyed = false;
  Probe* probe = new Probe(&destroyed);
  EXPECT_EQ(1, probe->RefCount());
  IUnknown* unknown = nullptr;
  ASSERT_EQ(S_OK, probe->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
  EXPECT_EQ(1u, unknown->Release());
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(0u, probe->Release());
  EXPECT_TRUE(destroyed);
}

TEST(ObjectBase, AggregatedObjectCountsOnItsOuterObjectUpToTheLastRelease) {
  CountingOuter outer;
  bool destroyed = false;
  Probe* probe = new Probe(&outer, &destroyed);
  EXPECT_EQ(2, outer.refs);  // the creation reference holds one on the outer object too
  probe->AddRef();
  EXPECT_EQ(3, outer.refs);
  probe->Release();
  probe->Release();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(1, outer.refs);  // every reference given back, the outer object's own one left
}

TEST(ObjectBase, AnswersItsPartsAndDelegatesTheRestToTheOuterObject) {
  CountingOuter outer;
  Probe* probe = new Probe(&outer, nullptr);
  struct Case {
    const char* name;
    const IID* iid;
    HRESULT expected;
  } cases[] = {
      {"IUnknown", &IID_IUnknown, S_OK},
      {"ISupportErrorInfo", &IID_ISupportErrorInfo, S_OK},
      {"IExternalConnection", &IID_IExternalConnection, S_OK},
      {"IErrorInfo", &IID_IErrorInfo, S_OK},
      {"IKSInternalInfo", &IID_IKSInternalInfo, S_OK},
      {"IKSObjectCounter", &IID_IKSObjectCounter, S_OK},
      {"ICreateErrorInfo (delegated)", &IID_ICreateErrorInfo, E_NOINTERFACE},
      {"IDispatch before set-up (delegated)", &IID_IDispatch, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IUnknown* part = nullptr;
    EXPECT_EQ(c.expected, probe->QueryInterface(*c.iid, reinterpret_cast<void**>(&part)));
    if (part) part->Release();
  }
  EXPECT_EQ(2, outer.queries);
  CvTempStateRoot root;  // no type library registered
  probe->InitTypeInfo(IID_IKSObjectCounter, static_cast<IKSObjectCounter*>(probe));
  IDispatch* dispatch = nullptr;
  EXPECT_EQ(S_OK, probe->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  UINT count = 0;
  if (dispatch) {
    EXPECT_EQ(E_NOTIMPL, dispatch->GetTypeInfoCount(&count));
    dispatch->Release();
  }
  probe->Release();
}

TEST(ObjectBase, OnlyStrongConnectionsCountAndDriveTheHooks) {
  Probe* probe = new Probe();
  KsForgetUseRotOption();
  CvTempStateRoot root;
  KsReadProductRoot();
  KsTestWriteDword(HKEY_LOCAL_MACHINE, std::u16string(KsGetProductRoot()) + u"\\OML", u"UseROT", 0);
  EXPECT_EQ(0u, probe->AddConnection(0, 0));
  EXPECT_EQ(1u, probe->AddConnection(EXTCONN_STRONG, 0));
  EXPECT_EQ(2u, probe->AddConnection(EXTCONN_STRONG, 0));
  EXPECT_EQ(2u, probe->ReleaseConnection(EXTCONN_WEAK, 0, TRUE));
  EXPECT_EQ(1u, probe->ReleaseConnection(EXTCONN_STRONG, 0, TRUE));
  EXPECT_EQ(0u, probe->ReleaseConnection(EXTCONN_STRONG, 0, TRUE));
  EXPECT_EQ((std::vector<std::string>{"add1", "add2", "release1", "release0", "last"}), probe->hooks);
  probe->Release();
}

// The outside tracker, registered in process for the test; records what it is asked.
struct Tracker : CvObjectRoot, IKSRunningObjectTracker {
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<Tracker, IKSRunningObjectTracker>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT Register(IUnknown*, ULONG* cookie) override {
    *cookie = ++next;
    log.push_back("register" + std::to_string(*cookie));
    return S_OK;
  }
  HRESULT Revoke(ULONG cookie, IUnknown*) override {
    log.push_back("revoke" + std::to_string(cookie));
    return S_OK;
  }
  static inline std::vector<std::string> log;
  static inline int created = 0;
  static inline ULONG next = 0;
  static HRESULT Create(IUnknown*, REFIID iid, void** ppv) {
    ++created;
    Tracker* tracker = new Tracker();
    tracker->AddRef();
    HRESULT hr = tracker->QueryInterface(iid, ppv);
    tracker->Release();
    return hr;
  }
};

TEST(ObjectBase, TrackerFollowsTheUseRotOption) {
  CvTempStateRoot root;
  KsReadProductRoot();
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  // First no tracker is registered: the object joins none, and the tracker registered next is used once the
  // option is forgotten (each case below).
  KsForgetUseRotOption();
  {
    CountingOuter outer;
    Probe* probe = new Probe(&outer, nullptr);
    probe->AddConnection(EXTCONN_STRONG, 0);
    probe->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
    probe->Release();
  }
  EXPECT_TRUE(Tracker::log.empty());
  IUnknown* factory = nullptr;
  ASSERT_EQ(S_OK, CvClassFactory::Make(&Tracker::Create, IID_IUnknown, reinterpret_cast<void**>(&factory)));
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_KSRunningObjectTracker, factory, CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie));
  struct Case {
    const char* name;
    bool writeValue;
    DWORD value;
    std::vector<std::string> expected;
  } cases[] = {
      {"missing value: on", false, 0, {"register1", "register2", "revoke1", "revoke2"}},
      {"UseROT = 0", true, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KsForgetUseRotOption();
    Tracker::log.clear();
    Tracker::next = 0;
    if (c.writeValue) {
      KsTestWriteDword(HKEY_LOCAL_MACHINE, std::u16string(KsGetProductRoot()) + u"\\OML", u"UseROT", c.value);
    }
    CountingOuter outer;
    Probe* probe = new Probe(&outer, nullptr);
    probe->AddConnection(EXTCONN_STRONG, 0);
    probe->AddConnection(EXTCONN_STRONG, 0);  // registered once per object
    probe->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
    probe->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
    probe->Release();
    EXPECT_EQ(c.expected, Tracker::log);
  }
  CoRevokeClassObject(cookie);
  factory->Release();
  CoUninitialize();
}

TEST(ObjectBase, InternalFlagsAndParentCounter) {
  Probe* probe = new Probe();
  LONG flags = -1;
  EXPECT_EQ(E_INVALIDARG, probe->GetInternalFlags(nullptr));
  probe->SetInternalFlags(0x40000 | 0x1);
  probe->ClearInternalFlags(0x1);
  ASSERT_EQ(S_OK, probe->GetInternalFlags(&flags));
  EXPECT_EQ(0x40000, flags);

  Probe* first = new Probe();
  Probe* second = new Probe();
  EXPECT_EQ(E_INVALIDARG, probe->SetParentCounter(nullptr));
  IKSObjectCounter* parent = nullptr;
  EXPECT_EQ(E_FAIL, probe->GetParentCounter(&parent));
  EXPECT_EQ(S_OK, probe->SetParentCounter(static_cast<IKSObjectCounter*>(first)));
  EXPECT_EQ(E_FAIL, probe->SetParentCounter(static_cast<IKSObjectCounter*>(second)));
  ASSERT_EQ(S_OK, probe->GetParentCounter(&parent));
  EXPECT_EQ(static_cast<IKSObjectCounter*>(first), parent);
  parent->Release();
  probe->Release();
  first->Release();
  second->Release();
}

TEST(ObjectBase, ErrorInformationIsPublishedOnlyWithAnErrorTable) {
  KsTestAttach();
  Probe* probe = new Probe();
  EXPECT_EQ(S_FALSE, probe->InterfaceSupportsErrorInfo(IID_IUnknown));  // bare error object
  probe->Error().SetErrorTable(KsGetModuleErrorTable());
  probe->Error().SetInterfaceId(IID_IKSObjectCounter);
  probe->Error().Raise(E_INVALIDARG);
  SetErrorInfo(0, nullptr);
  struct Case {
    const char* name;
    const IID* iid;
    HRESULT expected;
    std::u16string text;
  } cases[] = {
      {"the error's own interface", &IID_IKSObjectCounter, S_OK, u"Invalid arguments."},
      {"IUnknown", &IID_IUnknown, S_OK, u"Invalid arguments."},
      {"an interface the object lacks", &IID_IClassFactory, S_FALSE, u"<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, probe->InterfaceSupportsErrorInfo(*c.iid));
    EXPECT_EQ(c.text, KsTestThreadErrorText());
  }
  probe->Release();
}

}  // namespace
