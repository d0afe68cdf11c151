// The host objects of a vault over the real section: the meta store's host (the class its host ProgID names,
// bound to the meta store) and a context's host (the class the vault names for that kind of context, bound to
// the context). An in-process class registered for the test stands in for a host class.
#include "SectionTestSupport.h"

#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>

#include <Com/ClassFactory.h>
#include <Com/OleAuto.h>

#include <atomic>

namespace {

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

constexpr CLSID kHostClass = {0x5EC7C0DE, 0x0002, 0x0003, {1, 2, 3, 4, 5, 6, 7, 10}};

// A host class of both kinds: it keeps what it was bound to, and refuses the binding while `refuse` is set.
class TestHost final : public IPersistKSMetaStore, public IPersistKSContext, public IDispatch {
 public:
  static inline std::atomic<int> live{0};
  static inline HRESULT refuse = S_OK;
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv) {
    if (outer) return CLASS_E_NOAGGREGATION;
    TestHost* made = new TestHost();
    const HRESULT hr = made->QueryInterface(iid, ppv);
    made->Release();
    return hr;
  }
  TestHost() { ++live; }
  ~TestHost() { --live; }
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    *ppv = nullptr;
    if (iid == IID_IUnknown || iid == IID_IPersistKSMetaStore) {
      *ppv = static_cast<IPersistKSMetaStore*>(this);
    } else if (iid == IID_IPersistKSContext) {
      *ppv = static_cast<IPersistKSContext*>(this);
    } else if (iid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetClassID(BSTR*) override { return E_NOTIMPL; }
  HRESULT InitializeMetaStore(IDispatch* metaStore) override {
    if (FAILED(refuse)) return refuse;
    return metaStore ? metaStore->QueryInterface(IID_IKSMetaStore, reinterpret_cast<void**>(&metaStore_)) : E_INVALIDARG;
  }
  HRESULT GetMetaStore(IKSMetaStore** metaStore) override {
    if (!metaStore) return E_INVALIDARG;
    *metaStore = metaStore_.Get();
    if (!*metaStore) return E_FAIL;
    (*metaStore)->AddRef();
    return S_OK;
  }
  HRESULT InitializeContext(IKSContext* context) override {
    if (FAILED(refuse)) return refuse;
    context_ = context;
    return context ? S_OK : E_INVALIDARG;
  }
  HRESULT get_KSContext(IKSContext** context) override {
    if (!context) return E_INVALIDARG;
    *context = context_.Get();
    if (*context) (*context)->AddRef();
    return S_OK;
  }
  HRESULT get_KSObject(IUnknown** object) override {
    if (object) *object = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

 private:
  std::atomic<ULONG> refs_{1};
  ComPtr<IKSMetaStore> metaStore_;
  ComPtr<IKSContext> context_;
};

BStr HostClassText() {
  OLECHAR buffer[40];
  StringFromGUID2(kHostClass, buffer, 40);
  return BStr(buffer);
}

class SchemaHosts : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    TestHost::refuse = S_OK;
    ASSERT_EQ(S_OK, OpenSection(section_)) << Why();
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore_)) << Why();
  }
  void TearDown() override {
    RevokeHostClass();
    metaStore_.Reset();
    section_.Reset();
    SectionTest::TearDown();
    EXPECT_EQ(0, TestHost::live.load());
  }
  void RegisterHostClass() {
    ASSERT_EQ(S_OK, CvClassFactory::Make(&TestHost::Create, IID_IUnknown, reinterpret_cast<void**>(&hostFactory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(kHostClass, hostFactory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &hostCookie_));
  }
  void RevokeHostClass() {
    if (!hostFactory_) return;
    CoRevokeClassObject(hostCookie_);
    hostFactory_->Release();
    hostFactory_ = nullptr;
  }
  static bool SameObject(IUnknown* a, IUnknown* b) {
    ComPtr<IUnknown> first;
    ComPtr<IUnknown> second;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&first));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&second));
    return first && first.Get() == second.Get();
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSMetaStore> metaStore_;
  IUnknown* hostFactory_ = nullptr;
  DWORD hostCookie_ = 0;
};

TEST_F(SchemaHosts, TheMetaStoresHostIsBoundToIt) {
  ComPtr<IDispatch> host;
  EXPECT_EQ(E_INVALIDARG, metaStore_->get_Host(nullptr));
  ASSERT_EQ(S_OK, metaStore_->put_HostProgID(HostClassText().Get())) << Why();
  // Named but not registered: the creation's failure, then the layer's, both described.
  EXPECT_EQ(KSOM_E_CANNOTCREATEINSTANCE, metaStore_->get_Host(&host));
  EXPECT_NE(std::u16string::npos, KsTestThreadErrorText().find(HostClassText().View()));
  EXPECT_FALSE(host);

  RegisterHostClass();
  ASSERT_EQ(S_OK, metaStore_->get_Host(&host)) << Why();
  ASSERT_TRUE(host);
  ComPtr<IPersistKSMetaStore> persist;
  ASSERT_EQ(S_OK, host.As(&persist));
  ComPtr<IKSMetaStore> bound;
  ASSERT_EQ(S_OK, persist->GetMetaStore(&bound));
  EXPECT_TRUE(SameObject(bound.Get(), metaStore_.Get()));

  // A host that refuses the binding is not handed out.
  TestHost::refuse = E_ACCESSDENIED;
  ComPtr<IDispatch> refused;
  EXPECT_EQ(E_ACCESSDENIED, metaStore_->get_Host(&refused));
  EXPECT_FALSE(refused);
}

TEST_F(SchemaHosts, EachKindOfContextHasTheHostTheVaultNamesForIt) {
  ComPtr<IKSContext> root;
  ASSERT_EQ(S_OK, section_->get_Context(&root)) << Why();
  ComPtr<IKSContext> work;
  ASSERT_EQ(S_OK, root->CreateSubContext(BStr(u"Work").Get(), 0, nullptr, &work)) << Why();
  RegisterHostClass();
  const struct Case {
    const char* name;
    IKSContext* context;
    HRESULT (IKSSection::*put)(BSTR);
  } cases[] = {
      {"root context", root.Get(), &IKSSection::put_RootContextHostProgID},
      {"sub-context", work.Get(), &IKSSection::put_ContextHostProgID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IDispatch> host;
    // Nothing stored reads as the empty setting: no host is defined.
    EXPECT_EQ(KSOM_E_NOCONTEXTHOSTDEFINED, c.context->get_ContextHost(&host));
    ASSERT_EQ(S_OK, (section_.Get()->*c.put)(BStr(u"No.Such.Host").Get())) << Why();
    EXPECT_EQ(KSOM_E_CLASSNOTREGISTERED, c.context->get_ContextHost(&host));
    ASSERT_EQ(S_OK, (section_.Get()->*c.put)(HostClassText().Get())) << Why();
    ASSERT_EQ(S_OK, c.context->get_ContextHost(&host)) << Why();
    ComPtr<IPersistKSContext> persist;
    ASSERT_EQ(S_OK, host.As(&persist));
    ComPtr<IKSContext> bound;
    ASSERT_EQ(S_OK, persist->get_KSContext(&bound));
    ASSERT_TRUE(bound);
    EXPECT_TRUE(SameObject(bound.Get(), c.context));
  }
  EXPECT_EQ(E_POINTER, root->get_ContextHost(nullptr));
}

}  // namespace
