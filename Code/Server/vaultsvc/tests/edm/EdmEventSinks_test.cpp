// The object layer's event sinks as the vault server uses them: a model object advised on a table view of a real
// section receives its collection events with its tag, in the order the view fires them, until it unadvises; the
// sink's own failures carry the vault server's messages.
#include "EdmTestModel.h"
#include "EdmModelTest.h"

#include "CKSCollectionEventSink.h"
#include "KsVaultTest.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A model object that receives collection events: it records every call and answers with result.
class EdmRecordingHost : public EdmTestModel, public IKSEventSinkHost {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return CKSBase::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return CKSBase::AddRef(); }
  ULONG Release() override { return CKSBase::Release(); }

  HRESULT DetachSink(LONG tag) override { return Record("DetachSink", tag); }
  HRESULT BeforeAdd(LONG tag, VARIANT*, VARIANT_BOOL* allowed) override {
    *allowed = allow;
    return Record("BeforeAdd", tag);
  }
  HRESULT BeforeRemove(LONG tag, VARIANT*, VARIANT_BOOL*) override { return Record("BeforeRemove", tag); }
  HRESULT ItemAdded(LONG tag, LONG position, REFIID iid, IUnknown* item) override {
    positions.push_back(position);
    return Item("ItemAdded", tag, iid, item);
  }
  HRESULT ItemRemoved(LONG tag, REFIID iid, IUnknown* item) override { return Item("ItemRemoved", tag, iid, item); }
  HRESULT AfterAdd(LONG tag, VARIANT*, LONG) override { return Record("AfterAdd", tag); }
  HRESULT AfterRemove(LONG tag, VARIANT*) override { return Record("AfterRemove", tag); }
  HRESULT ItemMoved(LONG tag, VARIANT*, LONG position, VARIANT*) override {
    positions.push_back(position);
    return Record("ItemMoved", tag);
  }

  std::vector<std::string> calls;
  std::vector<LONG> tags;
  std::vector<LONG> positions;
  std::vector<IUnknown*> items;  // not counted: only compared
  VARIANT_BOOL allow = VARIANT_TRUE;

 protected:
  void* GetInterface(REFIID iid) override {
    if (iid == IID_IKSEventSinkHost) return static_cast<IKSEventSinkHost*>(this);
    return EdmTestModel::GetInterface(iid);
  }

 private:
  HRESULT Record(const char* call, LONG tag) {
    calls.push_back(call);
    tags.push_back(tag);
    return S_OK;
  }
  HRESULT Item(const char* call, LONG tag, REFIID iid, IUnknown* item) {
    EXPECT_EQ(IID_IKSObject, iid);
    items.push_back(item);
    return Record(call, tag);
  }
};

class EdmEventSinkTest : public EdmObjectModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmObjectModelTest::SetUp());
    EdmTestLoadMessages();
    // Views call their sinks late-bound, through the object layer's type library.
    ASSERT_EQ(S_OK, KsTestRegisterTypeLibrary());
    host_.Attach(new EdmRecordingHost());
    ComPtr<IUnknown> created;
    ASSERT_EQ(S_OK, section_->CreateTableViewCollection(0, &created)) << Text();  // 0: writable
    ASSERT_EQ(S_OK, created->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&view_)));
  }
  void TearDown() override {
    view_.Reset();
    host_.Reset();
    EdmObjectModelTest::TearDown();
  }
  IKSEventSinkHost* Host() { return static_cast<IKSEventSinkHost*>(host_.Get()); }
  HRESULT Advise(LONG tag, DWORD* cookie = nullptr) {
    return KsAdviseCollectionEvents(host_->Error(), tag, IID_IKSObject, Host(), view_.Get(), cookie);
  }
  static VariantValue ItemOf(IKSObject* object) {
    VariantValue item;
    item.Ptr()->vt = VT_UNKNOWN;
    item.Ptr()->punkVal = object;
    object->AddRef();
    return item;
  }
  static VARIANT Position(LONG position) {
    VARIANT value;
    value.vt = VT_I4;
    value.lVal = position;
    return value;
  }
  static VARIANT Missing() {
    VARIANT value;
    value.vt = VT_ERROR;
    value.scode = DISP_E_PARAMNOTFOUND;
    return value;
  }
  HRESULT Add(IKSObject* object) { return view_->Add(ItemOf(object).Get(), Missing(), Missing(), Missing()); }
  // The identity of object's IKSObject face, as the host receives it.
  static IUnknown* FaceOf(IKSObject* object) {
    ComPtr<IKSObject> face;
    object->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&face));
    return face.Get();
  }

  ComPtr<EdmRecordingHost> host_;
  ComPtr<IKSTableViewCollection> view_;
};

TEST_F(EdmEventSinkTest, TheModelReceivesTheViewsEventsInOrderUntilItUnadvises) {
  ComPtr<IKSObject> first = NewFolder(u"First");
  ComPtr<IKSObject> second = NewFolder(u"Second");
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, Advise(7, &cookie)) << Text();

  ASSERT_EQ(S_OK, Add(first.Get())) << Text();
  ASSERT_EQ(S_OK, Add(second.Get())) << Text();
  ASSERT_EQ(S_OK, view_->Move(Position(0), 1)) << Text();  // the first row becomes the second
  ASSERT_EQ(S_OK, view_->Remove(Position(1))) << Text();
  EXPECT_EQ((std::vector<std::string>{"BeforeAdd", "ItemAdded", "BeforeAdd", "ItemAdded", "ItemMoved",
                                      "BeforeRemove", "ItemRemoved"}),
            host_->calls);
  EXPECT_EQ(std::vector<LONG>(7, 7), host_->tags);
  EXPECT_EQ((std::vector<LONG>{0, 1, 0}), host_->positions);  // added at 0 and 1, moved from the first row
  // Items reach the model as the interface it asked for.
  EXPECT_EQ((std::vector<IUnknown*>{FaceOf(first.Get()), FaceOf(second.Get()), FaceOf(first.Get())}), host_->items);

  // Unadvised: the sink goes at once and tells the model; later changes reach it no more.
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(S_OK, view_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IKSTableViewCollectionEvents, &point));
  host_->calls.clear();
  ASSERT_EQ(S_OK, point->Unadvise(cookie));
  ASSERT_EQ(S_OK, Add(first.Get())) << Text();
  EXPECT_EQ(std::vector<std::string>{"DetachSink"}, host_->calls);
}

TEST_F(EdmEventSinkTest, AModelThatRefusesStopsTheChange) {
  ComPtr<IKSObject> folder = NewFolder(u"Refused");
  ASSERT_EQ(S_OK, Advise(2)) << Text();
  host_->allow = VARIANT_FALSE;
  EXPECT_EQ(KSOM_E_ADDINGNOTALLOWED, Add(folder.Get()));
  LONG count = -1;
  ASSERT_EQ(S_OK, view_->get_Count(&count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(std::vector<std::string>{"BeforeAdd"}, host_->calls);
}

TEST_F(EdmEventSinkTest, TheSinksOwnFailuresCarryTheVaultServersMessages) {
  ASSERT_EQ(S_OK, Advise(4)) << Text();
  // The sink the view holds, called as the view would call it.
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(S_OK, view_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IKSTableViewCollectionEvents, &point));
  ComPtr<IEnumConnections> connections;
  ASSERT_EQ(S_OK, point->EnumConnections(&connections));
  CONNECTDATA data{};
  ULONG fetched = 0;
  ASSERT_EQ(S_OK, connections->Next(1, &data, &fetched));
  ComPtr<IUnknown> held;
  held.Attach(data.pUnk);
  ComPtr<IKSTableViewCollectionEvents> sink;
  ASSERT_EQ(S_OK, held->QueryInterface(IID_IKSTableViewCollectionEvents, reinterpret_cast<void**>(&sink)));

  // A text is no item: refused before the model is asked.
  VariantValue text(u"not an object");
  EXPECT_EQ(E_UNEXPECTED, sink->ItemAdded(text.Ptr(), 0));
  EXPECT_TRUE(host_->calls.empty());
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
  BStr source;
  ASSERT_EQ(S_OK, info->GetSource(&source));
  EXPECT_EQ(u"Corvana DAV Server", std::u16string(source.View()));
}

TEST_F(EdmEventSinkTest, AnObjectWithoutCollectionEventsCannotBeAdvisedAndTheModelLearnsIt) {
  ComPtr<IKSObject> folder = NewFolder(u"No events");
  EXPECT_TRUE(FAILED(KsAdviseCollectionEvents(host_->Error(), 9, IID_IKSObject, Host(), folder.Get())));
  EXPECT_EQ(std::vector<std::string>{"DetachSink"}, host_->calls);
  EXPECT_EQ(std::vector<LONG>{9}, host_->tags);
}

}  // namespace
