#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <Com/Module.h>
#include <Com/ObjectRoot.h>

#include "ComContract.h"

#include <gtest/gtest.h>

namespace {

constexpr CLSID kSampleClsid = {0x5A3E0001, 0x1111, 0x2222, {0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0x00}};

// Counts of the life events of the test objects, reset per test.
struct Events {
  int finalConstructs = 0;
  int finalReleases = 0;
  int destroyed = 0;
  HRESULT finalConstructResult = S_OK;
};
Events g_events;

// A plain object with two interfaces.
class Sample : public CvObjectRoot, public IPersist, public IExternalConnection {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<Sample, IPersist>(), CvEntry<Sample, IExternalConnection>(),
                                             CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  ~Sample() override { ++g_events.destroyed; }

  HRESULT FinalConstruct() override {
    ++g_events.finalConstructs;
    return g_events.finalConstructResult;
  }
  void FinalRelease() override {
    ++g_events.finalReleases;
    // A release path that calls the object itself must not destroy it twice.
    AddRef();
    Release();
  }
  HRESULT GetClassID(CLSID* id) override {
    *id = kSampleClsid;
    return S_OK;
  }
  DWORD AddConnection(DWORD, DWORD) override { return 0; }
  DWORD ReleaseConnection(DWORD, DWORD, BOOL) override { return 0; }
};

// Adds ISupportErrorInfo to Sample's table through a chain entry, and answers IMalloc through a hook that
// refuses with E_ACCESSDENIED.
class Derived : public Sample, public ISupportErrorInfo {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<Derived, ISupportErrorInfo>(), CvChainEntry(&Sample::Table),
                                             CvHookEntry(&IID_IMalloc, &Refuse), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override {
    static const IID* const kPublishing[] = {&IID_IPersist};
    return CvInterfaceSupportsErrorInfo(iid, kPublishing, 1);
  }
  static HRESULT Refuse(CvObjectRoot*, REFIID, void**) { return E_ACCESSDENIED; }
};

// An object that may be aggregated: answers ISupportErrorInfo.
class Inner : public CvObjectRoot, public ISupportErrorInfo {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<Inner, ISupportErrorInfo>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  ~Inner() override { ++g_events.destroyed; }
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
};

// Aggregates an Inner and hands out whatever it answers (ISupportErrorInfo) as its own.
class Outer : public CvObjectRoot, public IPersist {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<Outer, IPersist>(),
                                             CvDelegateEntry<Outer>(nullptr, &Outer::inner_),
                                             CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT FinalConstruct() override {
    return CvAggregatableCreator<Inner>::CreateInstance(GetControllingUnknown(), IID_IUnknown,
                                                        reinterpret_cast<void**>(&inner_));
  }
  void FinalRelease() override { inner_->Release(); }
  ~Outer() override { ++g_events.destroyed; }
  HRESULT GetClassID(CLSID* id) override {
    *id = CLSID_NULL;
    return S_OK;
  }
  IUnknown* inner_ = nullptr;  // the inner object's non-delegating unknown, owned
};

class ObjectRootTest : public ::testing::Test {
 protected:
  void SetUp() override { g_events = {}; }
  void TearDown() override { CvExpectNoLiveObjects(); }
};

TEST_F(ObjectRootTest, ObjectKeepsTheComRulesAndDiesOnLastRelease) {
  ComPtr<IPersist> persist;
  ASSERT_EQ(S_OK, CvCreator<Sample>::CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&persist)));
  EXPECT_EQ(1u, CvRefCount(persist.Get()));
  EXPECT_EQ(1, CvModuleLockCount());
  EXPECT_EQ(S_FALSE, CvDllCanUnloadNow());
  CvExpectComContract(persist.Get(), {IID_IPersist, IID_IExternalConnection}, {IID_IClassFactory});
  persist.Reset();
  EXPECT_EQ(1, g_events.finalConstructs);
  EXPECT_EQ(1, g_events.finalReleases);
  EXPECT_EQ(1, g_events.destroyed);
  EXPECT_EQ(S_OK, CvDllCanUnloadNow());
}

TEST_F(ObjectRootTest, ChainAndHookEntries) {
  ComPtr<ISupportErrorInfo> info;
  ASSERT_EQ(S_OK, CvCreator<Derived>::CreateInstance(nullptr, IID_ISupportErrorInfo,
                                                     reinterpret_cast<void**>(&info)));
  CvExpectComContract(info.Get(), {IID_ISupportErrorInfo, IID_IPersist, IID_IExternalConnection});
  void* out = reinterpret_cast<void*>(uintptr_t{1});
  EXPECT_EQ(E_ACCESSDENIED, info->QueryInterface(IID_IMalloc, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(S_OK, info->InterfaceSupportsErrorInfo(IID_IPersist));
  EXPECT_EQ(S_FALSE, info->InterfaceSupportsErrorInfo(IID_IExternalConnection));
}

TEST_F(ObjectRootTest, CreatorsRefuseWhatTheyCannotDo) {
  ComPtr<IPersist> someOuter;
  ASSERT_EQ(S_OK, CvCreator<Sample>::CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&someOuter)));
  g_events = {};
  struct Case {
    const char* name;
    CvCreateFunction create;
    bool withOuter;
    const IID* iid;
    bool nullOut;
    HRESULT constructResult;
    HRESULT expected;
    int destroyed;
    int finalReleases;  // due only after a successful FinalConstruct
  } cases[] = {
      {"null out", &CvCreator<Sample>::CreateInstance, false, &IID_IPersist, true, S_OK, E_POINTER, 0, 0},
      {"outer refused", &CvCreator<Sample>::CreateInstance, true, &IID_IUnknown, false, S_OK,
       CLASS_E_NOAGGREGATION, 0, 0},
      {"aggregate asks other than IUnknown", &CvAggregatableCreator<Inner>::CreateInstance, true,
       &IID_ISupportErrorInfo, false, S_OK, CLASS_E_NOAGGREGATION, 0, 0},
      {"interface not there", &CvCreator<Sample>::CreateInstance, false, &IID_IClassFactory, false, S_OK,
       E_NOINTERFACE, 1, 1},
      {"FinalConstruct fails", &CvCreator<Sample>::CreateInstance, false, &IID_IPersist, false, E_ACCESSDENIED,
       E_ACCESSDENIED, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_events = {};
    g_events.finalConstructResult = c.constructResult;
    void* out = reinterpret_cast<void*>(uintptr_t{1});
    EXPECT_EQ(c.expected, c.create(c.withOuter ? someOuter.Get() : nullptr, *c.iid, c.nullOut ? nullptr : &out));
    if (!c.nullOut) {
      EXPECT_EQ(nullptr, out);
    }
    EXPECT_EQ(c.destroyed, g_events.destroyed);
    EXPECT_EQ(c.finalReleases, g_events.finalReleases);
    EXPECT_EQ(1, CvModuleLockCount());  // only someOuter
  }
}

TEST_F(ObjectRootTest, AggregatedInnerSharesTheOuterIdentityAndCount) {
  ComPtr<IPersist> outer;
  ASSERT_EQ(S_OK, CvCreator<Outer>::CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&outer)));
  CvExpectComContract(outer.Get(), {IID_IPersist, IID_ISupportErrorInfo}, {IID_IExternalConnection});
  ComPtr<ISupportErrorInfo> inner = outer.As<ISupportErrorInfo>();
  ASSERT_TRUE(inner);
  EXPECT_EQ(2u, CvRefCount(outer.Get()));  // the inner interface's reference is the outer object's
  EXPECT_EQ(2u, CvRefCount(inner.Get()));
  outer.Reset();
  EXPECT_EQ(0, g_events.destroyed);  // the inner interface keeps both alive
  ComPtr<IPersist> back = inner.As<IPersist>();
  EXPECT_TRUE(back);
  back.Reset();
  inner.Reset();
  EXPECT_EQ(2, g_events.destroyed);
}

TEST_F(ObjectRootTest, NonDelegatingUnknownCountsTheInnerObjectAlone) {
  ComPtr<IPersist> outer;
  ASSERT_EQ(S_OK, CvCreator<Sample>::CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&outer)));
  ComPtr<IUnknown> innerUnknown;
  ASSERT_EQ(S_OK, CvAggregatableCreator<Inner>::CreateInstance(outer.Get(), IID_IUnknown,
                                                              reinterpret_cast<void**>(&innerUnknown)));
  ULONG outerCount = CvRefCount(outer.Get());
  ComPtr<ISupportErrorInfo> viaInner;
  ASSERT_EQ(S_OK, innerUnknown->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&viaInner)));
  EXPECT_EQ(outerCount + 1, CvRefCount(outer.Get()));  // the interface counts on the outer object
  // The inner interface's QueryInterface goes to the outer object, which answers its own interfaces.
  EXPECT_TRUE(viaInner.As<IPersist>());
  EXPECT_EQ(1u, CvRefCount(innerUnknown.Get()));
  viaInner.Reset();
  innerUnknown.Reset();
  EXPECT_EQ(1, g_events.destroyed);
}

TEST_F(ObjectRootTest, ComPtrKeepsExactlyItsOwnReferences) {
  ComPtr<IPersist> a;
  ASSERT_EQ(S_OK, CvCreator<Sample>::CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&a)));
  IPersist* raw = a.Get();
  {
    ComPtr<IPersist> copy = a;
    ComPtr<IUnknown> base = copy;  // derived to base: one more reference
    ComPtr<IPersist> moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(3u, CvRefCount(raw));
    ComPtr<IClassFactory> none;
    EXPECT_EQ(E_NOINTERFACE, a.As(&none));
    EXPECT_FALSE(none);
    ComPtr<IExternalConnection> other = a.As<IExternalConnection>();
    EXPECT_TRUE(other);
    EXPECT_EQ(4u, CvRefCount(raw));
    IPersist* out = nullptr;
    EXPECT_EQ(S_OK, moved.CopyTo(&out));
    ComPtr<IPersist> adopted;
    adopted.Attach(out);  // takes over CopyTo's reference
    EXPECT_EQ(5u, CvRefCount(raw));
    adopted.Detach()->Release();
    moved = nullptr;
    EXPECT_EQ(3u, CvRefCount(raw));
  }
  EXPECT_EQ(1u, CvRefCount(raw));
  a.ReleaseAndGetAddressOf();  // releases what it held, ready for an out parameter
  EXPECT_EQ(1, g_events.destroyed);
}

TEST_F(ObjectRootTest, ClassFactoryCreatesMapClassesAndLocksTheModule) {
  const CvObjectMapEntry map[] = {{&kSampleClsid, &CvCreator<Sample>::CreateInstance}, {nullptr, nullptr}};
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
            CvGetClassObject(map, CLSID_NULL, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  EXPECT_FALSE(factory);
  ASSERT_EQ(S_OK, CvGetClassObject(map, kSampleClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  CvExpectComContract(factory.Get(), {IID_IClassFactory});
  EXPECT_EQ(0, CvModuleLockCount());  // a class object alone does not hold the module
  ComPtr<IPersist> made;
  EXPECT_EQ(E_POINTER, factory->CreateInstance(nullptr, IID_IPersist, nullptr));
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&made)));
  CLSID clsid{};
  EXPECT_EQ(S_OK, made->GetClassID(&clsid));
  EXPECT_EQ(kSampleClsid, clsid);
  made.Reset();
  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  EXPECT_EQ(S_FALSE, CvDllCanUnloadNow());
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  EXPECT_EQ(S_OK, CvDllCanUnloadNow());
}

TEST_F(ObjectRootTest, ClassFactoryTurnsExceptionsIntoCodes) {
  struct Case {
    const char* name;
    CvCreateFunction create;
    HRESULT expected;
  } cases[] = {
      {"bad_alloc", [](IUnknown*, REFIID, void**) -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY},
      {"other", [](IUnknown*, REFIID, void**) -> HRESULT { throw 42; }, E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(c.create, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    ComPtr<IUnknown> made;
    EXPECT_EQ(c.expected, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&made)));
    EXPECT_FALSE(made);
  }
}

}  // namespace
