// The section's events through the real section: the connection point's subscription protocol (cookies,
// enumeration, errors), a sink's veto that stops an operation before anything is written, the order in which
// sinks see the events of a write and of a new relation, and the lifetime rule that a held point keeps its section.
#include "CKSSectionEventSink.h"
#include "CKSSectionEvents.h"
#include "SectionTestSupport.h"

#include <objsrv/KsomObject.h>

#include <Com/VariantValue.h>
#include <TestSupport/ComOut.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr GUID kItemClass = {0x5EC7104E, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kChildRole = {0x5EC7104E, 0x0001, 0x0003, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr HRESULT kVetoed = KSOM_E_OBJECTEXISTS;

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

// Writes "<name>:<event>" for every event it sees into a log shared with the other sinks of a test, and fails
// the event named veto with kVetoed and a description.
class RecordingSink final : public CKSSectionEventSink {
 public:
  RecordingSink(std::string name, std::vector<std::string>* log, std::string veto = {})
      : name_(std::move(name)), log_(log), veto_(std::move(veto)) {}

  HRESULT BeforeSetAttribute(IKSObject*, LONG, LPCOLESTR name, VARIANT*) override {
    return Seen("BeforeSetAttribute " + WideToUtf8(name));
  }
  HRESULT AfterSetAttribute(IKSObject*, LONG, LPCOLESTR name, VARIANT*) override {
    return Seen("AfterSetAttribute " + WideToUtf8(name));
  }
  HRESULT BeforeAddRelationByID(IKSObject*, REFGUID, REFGUID, REFGUID, LONG) override {
    return Seen("BeforeAddRelationByID");
  }
  HRESULT AfterAddRelationByID(IKSObject*, REFGUID, REFGUID, REFGUID, LONG) override {
    return Seen("AfterAddRelationByID");
  }

 private:
  HRESULT Seen(const std::string& event) {
    log_->push_back(name_ + ":" + event);
    if (event.rfind(veto_, 0) != 0 || veto_.empty()) return S_OK;
    return Error().Raise(kVetoed, 0, u"vetoed by the test");  // "Object '%s' already exists."
  }
  std::string name_;
  std::vector<std::string>* log_;
  std::string veto_;
};

class SectionEvents : public SectionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SectionTest::SetUp());
    ASSERT_EQ(S_OK, OpenSection(section_)) << Why();
  }
  void TearDown() override {
    section_.Reset();
    SectionTest::TearDown();
  }

  DWORD Subscribe(const std::string& name, const std::string& veto = {}) {
    ComPtr<RecordingSink> sink;
    sink.Attach(new RecordingSink(name, &log_, veto));
    DWORD cookie = 0;
    CKSError error;
    EXPECT_EQ(S_OK, CKSSectionEvents::Advise(error, section_.Get(), static_cast<IKSSectionEventSinkHost*>(sink.Get()),
                                             &cookie));
    return cookie;
  }
  ComPtr<IConnectionPoint> Point() {
    ComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(S_OK, section_->QueryInterface(IID_IConnectionPointContainer, Out(container)));
    ComPtr<IConnectionPoint> point;
    if (container) {
      EXPECT_EQ(S_OK, container->FindConnectionPoint(IID_IKSSectionEventSinkHost, &point));
    }
    return point;
  }
  ComPtr<IKSExtendedObject> NewObject() {
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section_->QueryInterface(IID_IKSExtendedSection, Out(extended)));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, extended->CreateObjectEx(kItemClass, 0, &object)) << Why();
    ComPtr<IKSExtendedObject> writable;
    if (object) {
      EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, Out(writable)));
    }
    return writable;
  }
  static VariantValue Read(IKSExtendedObject* object, const char16_t* name) {
    VariantValue value;
    EXPECT_EQ(S_OK, object->GetAttribute(BStr(name).Get(), value.Ptr())) << Why();
    return value;
  }

  ComPtr<IKSSection> section_;
  std::vector<std::string> log_;
};

TEST_F(SectionEvents, FindConnectionPointAnswersOnlyTheEventInterface) {
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IConnectionPointContainer, Out(container)));
  IConnectionPoint* point = reinterpret_cast<IConnectionPoint*>(container.Get());  // not null before the call
  EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IUnknown, &point));
  EXPECT_EQ(nullptr, point);
  EXPECT_EQ(E_INVALIDARG, container->FindConnectionPoint(IID_IKSSectionEventSinkHost, nullptr));
  ComPtr<IConnectionPoint> first, second;
  ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IKSSectionEventSinkHost, &first));
  ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IKSSectionEventSinkHost, &second));
  EXPECT_EQ(first.Get(), second.Get());
  IID iid{};
  EXPECT_EQ(S_OK, first->GetConnectionInterface(&iid));
  EXPECT_EQ(IID_IKSSectionEventSinkHost, iid);
  ComPtr<IConnectionPointContainer> back;
  EXPECT_EQ(S_OK, first->GetConnectionPointContainer(&back));
  EXPECT_EQ(container.Get(), back.Get());
  EXPECT_EQ(E_INVALIDARG, first->GetConnectionInterface(nullptr));
}

TEST_F(SectionEvents, CookiesAreSlotsThatAreNeverReused) {
  EXPECT_EQ(0u, Subscribe("a"));
  EXPECT_EQ(1u, Subscribe("b"));
  ComPtr<IConnectionPoint> point = Point();
  ASSERT_TRUE(point);
  EXPECT_EQ(S_OK, point->Unadvise(0));
  EXPECT_EQ(2u, Subscribe("c"));
  const struct Case {
    DWORD cookie;
  } refused[] = {{0}, {3}, {0xFFFFFFFF}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.cookie);
    EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(c.cookie));
  }
  // A sink without the event interface cannot subscribe, and a refused subscription takes no slot.
  ComPtr<IUnknown> notASink;
  ASSERT_EQ(S_OK, store_->QueryInterface(IID_IUnknown, Out(notASink)));
  DWORD cookie = 7;
  EXPECT_EQ(CONNECT_E_CANNOTCONNECT, point->Advise(notASink.Get(), &cookie));
  EXPECT_EQ(E_INVALIDARG, point->Advise(nullptr, &cookie));
  EXPECT_EQ(3u, Subscribe("d"));
}

TEST_F(SectionEvents, EnumerationYieldsTheSubscribedSlotsFromOneResettableCursor) {
  Subscribe("a");
  Subscribe("b");
  Subscribe("c");
  ComPtr<IConnectionPoint> point = Point();
  ASSERT_EQ(S_OK, point->Unadvise(0));
  ComPtr<IEnumConnections> connections, again;
  ASSERT_EQ(S_OK, point->EnumConnections(&connections));
  CONNECTDATA data[5] = {};
  ULONG fetched = 9;
  EXPECT_EQ(S_FALSE, connections->Next(5, data, &fetched));
  ASSERT_EQ(2u, fetched);
  EXPECT_EQ(1u, data[0].dwCookie);
  EXPECT_EQ(2u, data[1].dwCookie);
  for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();
  EXPECT_EQ(S_FALSE, connections->Next(5, data, &fetched));
  EXPECT_EQ(0u, fetched);
  EXPECT_EQ(S_FALSE, connections->Skip(1));
  EXPECT_EQ(S_OK, connections->Reset());
  EXPECT_EQ(S_OK, connections->Skip(2));
  EXPECT_EQ(S_OK, connections->Next(1, data, &fetched));
  EXPECT_EQ(2u, data[0].dwCookie);
  data[0].pUnk->Release();
  // The point has one cursor: enumerating again hands out the same enumerator, reset.
  ASSERT_EQ(S_OK, point->EnumConnections(&again));
  EXPECT_EQ(connections.Get(), again.Get());
  EXPECT_EQ(S_OK, again->Next(1, data, &fetched));
  EXPECT_EQ(1u, data[0].dwCookie);
  data[0].pUnk->Release();
  EXPECT_EQ(E_INVALIDARG, again->Next(1, data, nullptr));
  EXPECT_EQ(E_INVALIDARG, again->Next(1, nullptr, &fetched));
}

TEST_F(SectionEvents, SinksSeeAWriteAndARelationInSubscriptionOrderBeforeAndAfter) {
  ComPtr<IKSExtendedObject> parent = NewObject(), child = NewObject();
  ASSERT_TRUE(parent && child);
  GUID childId{};
  ASSERT_EQ(S_OK, child->GetID(&childId));
  Subscribe("first");
  Subscribe("second");
  ASSERT_EQ(S_OK, parent->SetAttribute(1, 0, BStr(u"Colour").Get(), VariantValue(u"red").Get())) << Why();
  ASSERT_EQ(S_OK, parent->AddRelationByID(GUID{}, childId, kChildRole, 1)) << Why();
  const std::vector<std::string> expected = {
      "first:BeforeSetAttribute Colour",  "second:BeforeSetAttribute Colour", "first:AfterSetAttribute Colour",
      "second:AfterSetAttribute Colour",  "first:BeforeAddRelationByID",      "second:BeforeAddRelationByID",
      "first:AfterAddRelationByID",       "second:AfterAddRelationByID",
  };
  EXPECT_EQ(expected, log_);
}

TEST_F(SectionEvents, AVetoingSinkStopsTheOperationAndLaterSinksAndNothingIsWritten) {
  ComPtr<IKSExtendedObject> parent = NewObject(), child = NewObject();
  ASSERT_TRUE(parent && child);
  GUID parentId{}, childId{};
  ASSERT_EQ(S_OK, parent->GetID(&parentId));
  ASSERT_EQ(S_OK, child->GetID(&childId));
  Subscribe("guard", "Before");
  Subscribe("later");
  // A write wraps the refusal in its own code and keeps the sink's description after it.
  EXPECT_EQ(KSOM_E_CANNOTSETATTRIBUTE, parent->SetAttribute(1, 0, BStr(u"Colour").Get(), VariantValue(u"red").Get()));
  EXPECT_NE(std::string::npos, Why().find("vetoed by the test")) << Why();
  EXPECT_EQ(kVetoed, parent->AddRelationByID(GUID{}, childId, kChildRole, 1));
  EXPECT_NE(std::string::npos, Why().find("vetoed by the test")) << Why();
  EXPECT_EQ((std::vector<std::string>{"guard:BeforeSetAttribute Colour", "guard:BeforeAddRelationByID"}), log_);
  EXPECT_NE(VT_BSTR, Read(parent.Get(), u"Colour").Type());
  ASSERT_EQ(S_OK, section_->Commit());
  parent.Reset();
  child.Reset();
  section_.Reset();  // the transaction ends with the last reference

  // Nothing of the refused operations reached the vault.
  ASSERT_EQ(S_OK, OpenSection(section_)) << Why();
  ComPtr<IKSObject> opened;
  ASSERT_EQ(S_OK, section_->OpenObject(parentId, &opened)) << Why();
  ComPtr<IKSExtendedObject> reread;
  ASSERT_EQ(S_OK, opened->QueryInterface(IID_IKSExtendedObject, Out(reread)));
  EXPECT_NE(VT_BSTR, Read(reread.Get(), u"Colour").Type());
  LONG children = -1;
  EXPECT_EQ(S_OK, opened->GetChildCount(kChildRole, &children)) << Why();
  EXPECT_EQ(0, children);
}

TEST_F(SectionEvents, AClientHoldingThePointKeepsTheSectionAlive) {
  Subscribe("a");
  ComPtr<IConnectionPoint> point = Point();
  ComPtr<IEnumConnections> connections;
  ASSERT_EQ(S_OK, point->EnumConnections(&connections));
  section_.Reset();
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(S_OK, point->GetConnectionPointContainer(&container));
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, container->QueryInterface(IID_IKSSection, Out(section)));
  BStr name;
  EXPECT_EQ(S_OK, section->get_Name(&name));
  CONNECTDATA data{};
  ULONG fetched = 0;
  EXPECT_EQ(S_OK, connections->Next(1, &data, &fetched));
  if (fetched) data.pUnk->Release();
}

}  // namespace
