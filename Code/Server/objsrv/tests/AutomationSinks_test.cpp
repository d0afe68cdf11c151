// Event sinks: collection events reach the subscriber's IKSEventSinkHost with its tag and the item queried for
// its interface; property events reach their target unchanged.
#include "AutomationTestObjects.h"

#include "CKSCollectionEventSink.h"
#include "CKSPropertyEventSink.h"

#include <Com/ConnectionPoints.h>

namespace {

class KsTestHost : public CvObjectRoot, public IKSEventSinkHost, public ISupportErrorInfo {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<KsTestHost, IKSEventSinkHost>(),
                                             CvEntry<KsTestHost, ISupportErrorInfo>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

  HRESULT DetachSink(LONG tag) override { return Record("DetachSink", tag); }
  HRESULT BeforeAdd(LONG tag, VARIANT*, VARIANT_BOOL* allowed) override {
    *allowed = VARIANT_FALSE;
    return Record("BeforeAdd", tag);
  }
  HRESULT BeforeRemove(LONG tag, VARIANT*, VARIANT_BOOL*) override { return Record("BeforeRemove", tag); }
  HRESULT ItemAdded(LONG tag, LONG position, REFIID iid, IUnknown* item) override {
    lastIid = iid;
    lastItem = item;
    lastPosition = position;
    return Record("ItemAdded", tag);
  }
  HRESULT ItemRemoved(LONG tag, REFIID iid, IUnknown* item) override {
    lastIid = iid;
    lastItem = item;
    return Record("ItemRemoved", tag);
  }
  HRESULT AfterAdd(LONG tag, VARIANT*, LONG) override { return Record("AfterAdd", tag); }
  HRESULT AfterRemove(LONG tag, VARIANT*) override { return Record("AfterRemove", tag); }
  HRESULT ItemMoved(LONG tag, VARIANT*, LONG, VARIANT*) override { return Record("ItemMoved", tag); }

  HRESULT Record(const char* call, LONG tag) {
    calls.push_back(call);
    tags.push_back(tag);
    return result == S_OK ? S_OK : CvSetErrorInfo(result, u"Host", u"host failed");
  }
  std::vector<std::string> calls;
  std::vector<LONG> tags;
  IID lastIid{};
  IUnknown* lastItem = nullptr;  // not counted: only compared
  LONG lastPosition = -1;
  HRESULT result = S_OK;
};

// A view: a connection-point container with the collection-event point.
class KsTestView : public CvObjectRoot, public IPersist, public CvConnectionPointContainer {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<KsTestView, IPersist>(),
                                             CvEntry<KsTestView, IConnectionPointContainer>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  void FinalRelease() override { events.UnadviseAll(); }
  HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
  template <class Call>
  HRESULT Fire(Call&& call) {
    return events.FireEach<IKSTableViewCollectionEvents>(call);
  }
  CvConnectionPoint events{IID_IKSTableViewCollectionEvents, this};
};

class SinksTest : public KsAutomationTest {
 protected:
  void Advise(LONG tag, REFIID itemIid) {
    ASSERT_EQ(S_OK, KsAdviseCollectionEvents(error_, tag, itemIid, static_cast<IKSEventSinkHost*>(host_.Get()),
                                             static_cast<IPersist*>(view_.Get())));
  }
  ComPtr<KsTestHost> host_ = KsTestMake<KsTestHost>();
  ComPtr<KsTestView> view_ = KsTestMake<KsTestView>();
};

TEST_F(SinksTest, EveryEventCarriesTheTagAndTheViewsEndDetachesOnce) {
  Advise(-1, IID_IDispatch);
  ComPtr<IDispatch> object = NewObject();
  VARIANT item;
  item.vt = VT_DISPATCH;
  item.pdispVal = object.Get();
  VARIANT_BOOL allowed = VARIANT_TRUE;
  EXPECT_EQ(S_OK, view_->Fire([&](IKSTableViewCollectionEvents* s) { return s->BeforeAdd(&item, &allowed); }));
  EXPECT_EQ(VARIANT_FALSE, allowed);  // the host's answer comes back
  EXPECT_EQ(S_OK, view_->Fire([&](IKSTableViewCollectionEvents* s) { return s->ItemAdded(&item, 4); }));
  EXPECT_EQ(4, host_->lastPosition);
  EXPECT_EQ(S_OK, view_->Fire([&](IKSTableViewCollectionEvents* s) { return s->ItemRemoved(&item); }));
  EXPECT_EQ(S_OK, view_->Fire([&](IKSTableViewCollectionEvents* s) { return s->ItemMoved(&item, 1, nullptr); }));
  EXPECT_EQ(E_INVALIDARG, view_->Fire([&](IKSTableViewCollectionEvents* s) { return s->BeforeRemove(&item, nullptr); }));

  view_ = nullptr;  // the view goes: its connections end
  EXPECT_EQ((std::vector<std::string>{"BeforeAdd", "ItemAdded", "ItemRemoved", "ItemMoved", "DetachSink"}),
            host_->calls);
  EXPECT_EQ(std::vector<LONG>(5, -1), host_->tags);
}

TEST_F(SinksTest, ItemsAreQueriedForTheSubscribersInterface) {
  Advise(3, IID_IDispatch);
  ComPtr<IDispatch> object = NewObject();
  IDispatch* slot = object.Get();
  BSTR text = SysAllocString(u"not an object");
  struct Case {
    const char* name;
    VARIANT item;
    HRESULT expected;
    bool hostCalled;
  } cases[] = {
      {"by reference", [&] { VARIANT v; v.vt = VT_BYREF | VT_DISPATCH; v.ppdispVal = &slot; return v; }(), S_OK, true},
      {"unknown", [&] { VARIANT v; v.vt = VT_UNKNOWN; v.punkVal = object.Get(); return v; }(), S_OK, true},
      {"text", [&] { VARIANT v; v.vt = VT_BSTR; v.bstrVal = text; return v; }(), E_UNEXPECTED, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_->calls.clear();
    host_->lastItem = nullptr;
    EXPECT_EQ(c.expected, view_->Fire([&](IKSTableViewCollectionEvents* s) { return s->ItemAdded(&c.item, 0); }));
    EXPECT_EQ(c.hostCalled, !host_->calls.empty());
    if (c.hostCalled) {
      EXPECT_EQ(IID_IDispatch, host_->lastIid);
      EXPECT_EQ(static_cast<IUnknown*>(object.Get()), host_->lastItem);
    }
  }
  SysFreeString(text);
}

TEST_F(SinksTest, AnItemWithoutTheInterfaceNeverReachesTheHost) {
  Advise(0, IID_IKSPropertyEvents);
  ComPtr<IDispatch> object = NewObject();
  VARIANT item;
  item.vt = VT_DISPATCH;
  item.pdispVal = object.Get();
  EXPECT_EQ(E_NOINTERFACE, view_->Fire([&](IKSTableViewCollectionEvents* s) { return s->ItemRemoved(&item); }));
  EXPECT_TRUE(host_->calls.empty());

  // A failing host's error reaches the view.
  host_->result = KSOM_E_READONLYCOLLECTION;
  VARIANT_BOOL allowed = VARIANT_TRUE;
  EXPECT_EQ(KSOM_E_READONLYCOLLECTION,
            view_->Fire([&](IKSTableViewCollectionEvents* s) { return s->BeforeAdd(&item, &allowed); }));
  EXPECT_EQ(u"host failed", KsTestThreadErrorText());
}

TEST_F(SinksTest, AdvisingASourceWithoutCollectionEventsFails) {
  ComPtr<IDispatch> notAView = NewObject();
  EXPECT_EQ(E_NOINTERFACE, KsAdviseCollectionEvents(error_, 0, IID_IDispatch,
                                                    static_cast<IKSEventSinkHost*>(host_.Get()), notAView.Get()));
  // The sink that could not be connected went at once and said so.
  EXPECT_EQ(std::vector<std::string>{"DetachSink"}, host_->calls);

  // With the cookie the subscriber ends the events itself.
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, KsAdviseCollectionEvents(error_, 5, IID_IDispatch, static_cast<IKSEventSinkHost*>(host_.Get()),
                                           static_cast<IPersist*>(view_.Get()), &cookie));
  EXPECT_NE(0u, cookie);
  ULONG held = KsTestRefCount(static_cast<IKSEventSinkHost*>(host_.Get()));
  EXPECT_EQ(S_OK, view_->events.Unadvise(cookie));
  EXPECT_EQ(held - 1, KsTestRefCount(static_cast<IKSEventSinkHost*>(host_.Get())));
}

class KsTestPropertyTarget : public CvObjectRoot, public IKSPropertyEvents {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<KsTestPropertyTarget, IKSPropertyEvents>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT PropertyWritten(IDispatch* property, VARIANT* old) override {
    seen = property;
    seenValue = old;
    return S_OK;
  }
  HRESULT CanReadProperty(IDispatch*, VARIANT_BOOL* allowed) override {
    *allowed = VARIANT_FALSE;
    return S_FALSE;
  }
  HRESULT PropertyChanged(BSTR owner, IDispatch*) override {
    seenOwner = owner;
    return E_ACCESSDENIED;
  }
  IDispatch* seen = nullptr;
  VARIANT* seenValue = nullptr;
  BSTR seenOwner = nullptr;
};

TEST_F(SinksTest, PropertyEventsReachTheTargetUnchanged) {
  ComPtr<KsTestPropertyTarget> target = KsTestMake<KsTestPropertyTarget>();
  ULONG before = KsTestRefCount(static_cast<IKSPropertyEvents*>(target.Get()));
  ComPtr<IKSPropertyEvents> sink;
  ASSERT_EQ(S_OK, CKSPropertyEventSink::CreateInstance(error_, target.Get(), &sink));
  EXPECT_EQ(before, KsTestRefCount(static_cast<IKSPropertyEvents*>(target.Get())));  // not kept alive by the sink

  ComPtr<IDispatch> property = NewObject();
  VARIANT old;
  VariantInit(&old);
  EXPECT_EQ(S_OK, sink->PropertyWritten(property.Get(), &old));
  EXPECT_EQ(property.Get(), target->seen);
  EXPECT_EQ(&old, target->seenValue);
  VARIANT_BOOL allowed = VARIANT_TRUE;
  EXPECT_EQ(S_FALSE, sink->CanReadProperty(property.Get(), &allowed));
  EXPECT_EQ(VARIANT_FALSE, allowed);
  BSTR owner = SysAllocString(u"{owner}");
  EXPECT_EQ(E_ACCESSDENIED, sink->PropertyChanged(owner, property.Get()));
  EXPECT_EQ(owner, target->seenOwner);
  SysFreeString(owner);
}

}  // namespace
