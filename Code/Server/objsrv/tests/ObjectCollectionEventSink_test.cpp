// The subscriber a persistent object puts on a collection of its linked objects: item checks before an add,
// persistent objects handed to the owner after adds and removes, the owner's answers passed back, and the one
// SinkDetached when the sink goes; strong and weak hold of the owner.
#include "CKSObjectCollectionEventSink.h"
#include "KsCacheCollections.h"
#include "KsProductRoot.h"
#include "ObjsrvTestSupport.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomAutomation_NotImpl.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The persistent object behind a collection item.
class Persistent final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    *ppv = iid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  ULONG refs = 1;
};

// A collection item: a wrapper of a persistent object (IPersistKSObject, also the sink's item interface here).
class Item final : public IPersistKSObject {
 public:
  explicit Item(IUnknown* object) : object_(object) {}
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    *ppv = (iid == IID_IUnknown || iid == IID_IPersistKSObject) ? static_cast<IPersistKSObject*>(this) : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT InitializeObject(IUnknown*, IUnknown*) override { return E_NOTIMPL; }
  HRESULT GetPersistentObject(IUnknown** object) override {
    object_->AddRef();
    *object = object_;
    return S_OK;
  }
  HRESULT GetClassID(BSTR*) override { return E_NOTIMPL; }

 private:
  IUnknown* object_;
};

// The owner: records every call as text and answers as told.
class Host final : public IKSEventSinkHostNotImpl {
 public:
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    *ppv = (iid == IID_IUnknown || iid == IID_IKSEventSinkHost) ? static_cast<IKSEventSinkHost*>(this) : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT DetachSink(LONG tag) override { return Note("detached " + std::to_string(tag)); }
  HRESULT BeforeAdd(LONG tag, VARIANT*, VARIANT_BOOL* allowed) override {
    Note("before add " + std::to_string(tag) + (*allowed ? " allowed" : " refused"));
    *allowed = answer;
    return S_OK;
  }
  HRESULT BeforeRemove(LONG tag, VARIANT*, VARIANT_BOOL*) override {
    return Note("before remove " + std::to_string(tag));
  }
  HRESULT ItemAdded(LONG tag, LONG position, REFIID iid, IUnknown* item) override {
    lastItem = item;
    Note("added " + std::to_string(tag) + " at " + std::to_string(position) + (iid == IID_IKSObject ? " object" : ""));
    return failure;
  }
  HRESULT ItemRemoved(LONG tag, REFIID iid, IUnknown* item) override {
    lastItem = item;
    return Note("removed " + std::to_string(tag) + (iid == IID_IKSObject ? " object" : ""));
  }
  HRESULT ItemMoved(LONG tag, VARIANT*, LONG position, VARIANT*) override {
    return Note("moved " + std::to_string(tag) + " to " + std::to_string(position));
  }
  HRESULT Note(const std::string& call) {
    calls.push_back(call);
    return S_OK;
  }
  std::vector<std::string> calls;
  VARIANT_BOOL answer = VARIANT_TRUE;
  HRESULT failure = S_OK;
  IUnknown* lastItem = nullptr;
  ULONG refs = 1;
};

class ObjectCollectionEventSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    KsReadProductRoot();
    KsForgetCacheCollections();
  }
  ComPtr<IKSTableViewCollectionEvents> Sink(LONG tag, bool allowWeak) {
    ComPtr<IKSTableViewCollectionEvents> sink;
    EXPECT_EQ(S_OK, CKSObjectCollectionEventSink::CreateInstance(nullptr, tag, IID_IPersistKSObject, &host,
                                                                  allowWeak, &sink));
    return sink;
  }
  CvTempStateRoot root_;
  Host host;
  Persistent persistent;
};

TEST_F(ObjectCollectionEventSinkTest, EventsReachTheOwnerWithTheirTagAndPersistentObjects) {
  ComPtr<IKSTableViewCollectionEvents> sink = Sink(7, false);
  ASSERT_TRUE(sink);
  Item item(&persistent);
  VariantValue object;
  object.Ptr()->vt = VT_UNKNOWN;
  object.Ptr()->punkVal = &item;
  item.AddRef();
  VariantValue text(u"not an object");
  VARIANT_BOOL allowed = VARIANT_TRUE;

  // An item that is not one of the collection's objects never reaches the owner.
  EXPECT_EQ(DISP_E_BADVARTYPE, sink->BeforeAdd(text.Ptr(), &allowed));
  EXPECT_EQ(VARIANT_FALSE, allowed);
  EXPECT_TRUE(host.calls.empty());
  // An object item is allowed first; the owner's answer is what the collection sees.
  host.answer = VARIANT_FALSE;
  EXPECT_EQ(S_OK, sink->BeforeAdd(object.Ptr(), &allowed));
  EXPECT_EQ(VARIANT_FALSE, allowed);
  EXPECT_EQ(S_OK, sink->ItemAdded(object.Ptr(), 3));
  EXPECT_EQ(&persistent, host.lastItem);
  EXPECT_EQ(S_OK, sink->ItemRemoved(object.Ptr()));
  EXPECT_EQ(S_OK, sink->ItemMoved(object.Ptr(), 2, nullptr));
  EXPECT_EQ(S_OK, sink->BeforeRemove(object.Ptr(), &allowed));
  EXPECT_EQ(DISP_E_BADVARTYPE, sink->ItemAdded(text.Ptr(), 0));
  const std::vector<std::string> expected = {"before add 7 allowed", "added 7 at 3 object", "removed 7 object",
                                             "moved 7 to 2", "before remove 7"};
  EXPECT_EQ(expected, host.calls);
  EXPECT_EQ(1u, persistent.refs);  // the sink kept no reference on the persistent object

  struct Case {
    const char* name;
    HRESULT hr;
  } refused[] = {
      {"add without item", sink->BeforeAdd(nullptr, &allowed)},
      {"add without answer", sink->BeforeAdd(object.Ptr(), nullptr)},
      {"remove without answer", sink->BeforeRemove(object.Ptr(), nullptr)},
      {"added without item", sink->ItemAdded(nullptr, 0)},
      {"removed without item", sink->ItemRemoved(nullptr)},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(E_INVALIDARG, c.hr);
  }
  // The owner's failure goes back to the collection.
  host.failure = E_ACCESSDENIED;
  EXPECT_EQ(E_ACCESSDENIED, sink->ItemAdded(object.Ptr(), 0));
}

TEST_F(ObjectCollectionEventSinkTest, TheLastReleaseDetachesOnceAndAWeakSinkHoldsNoReference) {
  struct Case {
    const char* name;
    DWORD cacheCollections;
    bool allowWeak;
    bool weak;
  } cases[] = {
      {"strong when not allowed", 1, false, false},
      {"weak when allowed and caching", 1, true, true},
      {"strong when caching is off", 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KsTestWriteDword(HKEY_LOCAL_MACHINE, std::u16string(KsGetProductRoot()) + u"\\OML", u"CacheCollections",
                     c.cacheCollections);
    KsForgetCacheCollections();
    host.calls.clear();
    const ULONG before = host.refs;
    ComPtr<IKSTableViewCollectionEvents> sink = Sink(4, c.allowWeak);
    ASSERT_TRUE(sink);
    EXPECT_EQ(c.weak, static_cast<CKSObjectCollectionEventSink*>(sink.Get())->IsWeak());
    EXPECT_EQ(before + (c.weak ? 0 : 1), host.refs);
    sink.Reset();
    EXPECT_EQ(std::vector<std::string>{"detached 4"}, host.calls);
    EXPECT_EQ(before, host.refs);
  }
}

}  // namespace
