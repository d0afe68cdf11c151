// The in-memory table view: its faces, the keyed and ordered collection, the veto rules of its collection
// events, the row-writing protocol with cells, IDs and ranged fetches, and its enumerator.
#include "CClassFactory.h"
#include "CKSTableViewCollection.h"
#include "EngineQueryFakes.h"
#include "KsRegistration.h"
#include "LevelFakes.h"
#include "ObjectsFakes.h"
#include "ObjsrvTestSupport.h"

#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomCollectionChecks.h>
#include <objsrv/KsomErrors.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

VARIANT Missing() {
  VARIANT v;
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

VariantValue Text(const char16_t* text) { return VariantValue(text); }
VariantValue Pos(LONG position) { return VariantValue(position); }

// A VT_BYREF | VT_VARIANT over value (which must outlive it), as automation callers pass arguments.
VariantValue ByRef(const VariantValue& value) {
  static std::vector<std::unique_ptr<VariantValue>> kept;
  kept.push_back(std::make_unique<VariantValue>(value));
  VARIANT v;
  v.vt = VT_BYREF | VT_VARIANT;
  v.pvarVal = kept.back()->Ptr();
  return VariantValue(v);
}

std::u16string TextOf(const VARIANT& v) { return v.vt == VT_BSTR ? std::u16string(v.bstrVal) : u"<not a text>"; }

// What a sink does when it is asked (BeforeAdd/BeforeRemove) or told (ItemAdded/ItemRemoved).
enum class Answer { Agree, Veto, Fail, NoMember, Deny };

// A collection-event sink reached late-bound only: its Invoke serves the dispatch IDs 1-5.
// With checksMoves it is also asked before a move (IKSCollectionMoveCheck, a face of its own that shares its
// identity), with checksItemData before an item's data changes (IKSCollectionItemDataCheck, the same), answering
// as it answers BeforeAdd.
class Sink final : public IKSTableViewCollectionEvents {
 public:
  Answer ask = Answer::Agree;
  Answer tell = Answer::Agree;
  bool checksMoves = false;
  bool checksItemData = false;
  std::vector<std::string> calls;  // "ask:<item>", "told:<item>@<position>", "check:<item>", "data:<index>"

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IKSCollectionMoveCheck && checksMoves) {
      *out = &moveCheck_;
    } else if (iid == IID_IKSCollectionItemDataCheck && checksItemData) {
      *out = &itemDataCheck_;
    } else if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSTableViewCollectionEvents) {
      *out = static_cast<IKSTableViewCollectionEvents*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }
  HRESULT GetTypeInfoCount(UINT* count) override { *count = 0; return S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    const VARIANT& given = params->rgvarg[params->cArgs - 1];  // arguments arrive last-first
    const VARIANT& item = given.vt == (VT_BYREF | VT_VARIANT) ? *given.pvarVal : given;
    const std::u16string wide = TextOf(item);
    const std::string text(wide.begin(), wide.end());
    if (id == 1 || id == 2) {
      calls.push_back("ask:" + text);
      if (params->rgvarg[0].vt != (VT_BYREF | VT_BOOL)) return DISP_E_TYPEMISMATCH;
      return Respond(ask, params->rgvarg[0].pboolVal);
    }
    if (id == 5) {
      const VARIANT& to = params->rgvarg[0].vt == (VT_BYREF | VT_VARIANT) ? *params->rgvarg[0].pvarVal
                                                                          : params->rgvarg[0];
      calls.push_back("moved:" + text + "@" + std::to_string(params->rgvarg[1].lVal) + ">" +
                      std::to_string(to.lVal));
      return Respond(tell, nullptr);
    }
    calls.push_back("told:" + text + (id == 3 ? "@" + std::to_string(params->rgvarg[0].lVal) : ""));
    return Respond(tell, nullptr);
  }
  // The vtable face is never called by the view.
  LONG Refs() const { return refs_; }
  HRESULT BeforeAdd(VARIANT*, VARIANT_BOOL*) override { return E_UNEXPECTED; }
  HRESULT BeforeRemove(VARIANT*, VARIANT_BOOL*) override { return E_UNEXPECTED; }
  HRESULT ItemAdded(VARIANT*, LONG) override { return E_UNEXPECTED; }
  HRESULT ItemRemoved(VARIANT*) override { return E_UNEXPECTED; }
  HRESULT ItemMoved(VARIANT*, LONG, VARIANT*) override { return E_UNEXPECTED; }

 private:
  class MoveCheck final : public IKSCollectionMoveCheck {
   public:
    explicit MoveCheck(Sink& sink) : sink_(sink) {}
    HRESULT QueryInterface(REFIID iid, void** out) override { return sink_.QueryInterface(iid, out); }
    ULONG AddRef() override { return sink_.AddRef(); }
    ULONG Release() override { return sink_.Release(); }
    HRESULT BeforeMove(VARIANT* item, VARIANT_BOOL* allowed) override {
      const std::u16string wide = TextOf(item->vt == (VT_BYREF | VT_VARIANT) ? *item->pvarVal : *item);
      sink_.calls.push_back("check:" + std::string(wide.begin(), wide.end()));
      return Respond(sink_.ask, allowed);
    }

   private:
    Sink& sink_;
  };
  class ItemDataCheck final : public IKSCollectionItemDataCheck {
   public:
    explicit ItemDataCheck(Sink& sink) : sink_(sink) {}
    HRESULT QueryInterface(REFIID iid, void** out) override { return sink_.QueryInterface(iid, out); }
    ULONG AddRef() override { return sink_.AddRef(); }
    ULONG Release() override { return sink_.Release(); }
    HRESULT BeforeSetItemData(VARIANT* item, VARIANT_BOOL* allowed) override {
      sink_.calls.push_back("data:" + std::to_string(item->vt == VT_I4 ? item->lVal : -1));
      return Respond(sink_.ask, allowed);
    }

   private:
    Sink& sink_;
  };

  static HRESULT Respond(Answer answer, VARIANT_BOOL* allowed) {
    switch (answer) {
      case Answer::Agree: return S_OK;
      case Answer::Veto: if (allowed) *allowed = VARIANT_FALSE; return S_OK;
      case Answer::Fail: return E_FAIL;
      case Answer::NoMember: return DISP_E_MEMBERNOTFOUND;
      case Answer::Deny: return E_ACCESSDENIED;
    }
    return E_UNEXPECTED;
  }
  LONG refs_ = 1;
  MoveCheck moveCheck_{*this};
  ItemDataCheck itemDataCheck_{*this};
};

class TableView : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    ASSERT_EQ(S_OK, CKSTableViewCollection::CreateInstanceWith(nullptr, nullptr, nullptr, 0, 0, &view_));
  }
  void TearDown() override {
    if (view_) view_->Release();
  }

  IKSTableViewCollection* Collection() { return static_cast<IKSTableViewCollection*>(view_); }
  IKSTableView2* Table() { return static_cast<IKSTableView2*>(view_); }

  // Adds items with keys equal to their texts.
  void AddItems(std::initializer_list<const char16_t*> items) {
    for (const char16_t* item : items) {
      ASSERT_EQ(S_OK, Collection()->Add(Text(item).Get(), Text(item).Get(), Missing(), Missing()));
    }
  }
  // The items in order, joined.
  std::u16string Items() {
    std::u16string all;
    LONG count = 0;
    Collection()->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
      VariantValue item;
      Collection()->Item(Pos(i).Get(), item.Ptr());
      all += TextOf(item.Get());
    }
    return all;
  }
  DWORD Connect(Sink& sink) {
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(S_OK, view_->FindConnectionPoint(IID_IKSTableViewCollectionEvents, &point));
    DWORD cookie = 0;
    EXPECT_EQ(S_OK, point->Advise(&sink, &cookie));
    return cookie;
  }

  CvTempStateRoot root_;
  CKSTableViewCollection* view_ = nullptr;
};

TEST_F(TableView, FacesDependOnReadOnlyAndShareOneIdentity) {
  CKSTableViewCollection* readOnly = nullptr;
  ASSERT_EQ(S_OK, CKSTableViewCollection::CreateInstanceWith(nullptr, nullptr, nullptr, 1, 0, &readOnly));
  struct Case {
    const char* name;
    const IID* iid;
    bool writable;
    bool readOnlyView;
  } cases[] = {
      {"table view", &IID_IKSTableView, true, true},
      {"table view 2", &IID_IKSTableView2, true, true},
      {"row writing", &IID_IKSTableViewWrite, true, true},
      {"collection base", &IID_IKSTableViewCollectionBase, true, true},
      {"read-only collection", &IID_IKSTableViewROCollection, true, true},
      {"read-write collection", &IID_IKSTableViewCollection, true, false},
      {"connection points", &IID_IConnectionPointContainer, true, true},
      {"identity", &IID_IKSThis, true, true},
      {"context switch", &IID_IKSContextTableViewCollection, true, true},
      {"visibility filter", &IID_IKSRBSFilter, true, true},
      {"filling needs a section", &IID_IKSTableViewCollectionWrite, false, false},
      {"filling in a section needs one", &IID_IKSTableViewCollectionWrite2, false, false},
      {"reordering needs a section", &IID_IKSTableViewCollectionReOrder, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (CKSTableViewCollection* view : {view_, readOnly}) {
      ComPtr<IUnknown> face;
      IUnknown* unknown = static_cast<IKSTableViewROCollection*>(view);
      HRESULT hr = unknown->QueryInterface(*c.iid, reinterpret_cast<void**>(&face));
      EXPECT_EQ(view == view_ ? c.writable : c.readOnlyView, SUCCEEDED(hr));
      if (FAILED(hr)) continue;
      ComPtr<IUnknown> identity;
      ASSERT_EQ(S_OK, face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
      EXPECT_EQ(unknown, identity.Get());
    }
  }
  void* self = nullptr;
  EXPECT_EQ(S_OK, view_->GetThis(&self));
  EXPECT_EQ(static_cast<void*>(view_), self);
  EXPECT_EQ(1, view_->RefCount());
  readOnly->Release();
}

TEST_F(TableView, AddInsertsBeforeOrAfterOrAppends) {
  struct Case {
    const char* name;
    VariantValue before;
    VariantValue after;
    HRESULT expected;
    std::u16string order;
  } cases[] = {
      {"neither: appended", VariantValue(), VariantValue(), S_OK, u"ABCDx"},
      {"before 0", Pos(0), VariantValue(), S_OK, u"xABCD"},
      {"after 0", VariantValue(), Pos(0), S_OK, u"AxBCD"},
      {"before = after = 2", Pos(2), Pos(2), S_OK, u"ABCxD"},
      {"after by key", VariantValue(), Text(u"b"), S_OK, u"ABxCD"},
      {"before 2, after 3", Pos(2), Pos(3), E_INVALIDARG, u"ABCD"},
      {"before beyond the rows", Pos(4), VariantValue(), E_INVALIDARG, u"ABCD"},
      {"after an unknown key", VariantValue(), Text(u"zz"), KSOM_E_KEYNOTFOUND, u"ABCD"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    AddItems({u"A", u"B", u"C", u"D"});
    EXPECT_EQ(c.expected, Collection()->Add(Text(u"x").Get(), Missing(), c.before.Get(), c.after.Get()));
    EXPECT_EQ(c.order, Items());
  }
}

TEST_F(TableView, LookupByPositionAndKey) {
  // On a view that never had rows a position names nothing: a failure, and the result stays empty.
  VariantValue item;
  EXPECT_EQ(E_INVALIDARG, Collection()->Item(Pos(0).Get(), item.Ptr()));
  EXPECT_EQ(VT_EMPTY, item.Type());

  AddItems({u"Alpha", u"Beta", u"12"});
  ASSERT_EQ(S_OK, Collection()->Add(Text(u"no key").Get(), Missing(), Missing(), Missing()));
  VARIANT badError;
  badError.vt = VT_ERROR;
  badError.scode = E_FAIL;
  struct Case {
    const char* name;
    VariantValue index;
    HRESULT expected;
    LONG position;
  } cases[] = {
      {"position", Pos(1), S_OK, 1},
      {"position as a double", VariantValue(2.0), S_OK, 2},
      {"key by reference", ByRef(Text(u"alpha")), S_OK, 0},
      {"key ignoring case", Text(u"bETA"), S_OK, 1},
      {"a text of digits is a key", Text(u"12"), S_OK, 2},
      {"position past the rows", Pos(4), E_INVALIDARG, -1},
      {"negative position", Pos(-1), E_INVALIDARG, -1},
      {"empty key", Text(u""), E_INVALIDARG, -1},
      {"unknown key (rows without key do not match)", Text(u"gamma"), KSOM_E_KEYNOTFOUND, -1},
      {"missing index", VariantValue(), E_INVALIDARG, -1},
      {"error value", VariantValue(badError), E_INVALIDARG, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LONG position = 99;
    EXPECT_EQ(c.expected, Collection()->IndexOf(c.index.Get(), &position));
    EXPECT_EQ(c.position, position);
  }
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(KSOM_E_KEYNOTFOUND, Collection()->Item(Text(u"gamma").Get(), item.Ptr()));
  EXPECT_EQ(u"No item found with key 'gamma'.", KsTestThreadErrorText());

  EXPECT_EQ(S_OK, Collection()->SetItemData(Text(u"alpha").Get(), Pos(7).Get()));
  VariantValue data;
  EXPECT_EQ(S_OK, view_->GetItemData(Pos(0).Get(), data.Ptr()));
  EXPECT_EQ(VT_I4, data.Type());
  EXPECT_EQ(7, data.Get().lVal);
}

TEST_F(TableView, SinksAreAskedBeforeAndToldAfterAChange) {
  struct Case {
    const char* name;
    bool adding;  // else removing "B" from "A B"
    Answer first;
    Answer firstTell;
    Answer second;
    HRESULT expected;
    std::u16string items;
    std::vector<std::string> secondCalls;
  } cases[] = {
      {"add, both agree", true, Answer::Agree, Answer::Agree, Answer::Agree, S_OK, u"ABx",
       {"ask:x", "told:x@2"}},
      {"add, first vetoes: second not asked", true, Answer::Veto, Answer::Agree, Answer::Agree,
       KSOM_E_ADDINGNOTALLOWED, u"AB", {}},
      {"add, first fails: second not asked", true, Answer::Fail, Answer::Agree, Answer::Agree,
       KSOM_E_ADDINGNOTALLOWED, u"AB", {}},
      {"add, first lacks the events: agrees", true, Answer::NoMember, Answer::NoMember, Answer::Agree, S_OK, u"ABx",
       {"ask:x", "told:x@2"}},
      {"add, second vetoes", true, Answer::Agree, Answer::Agree, Answer::Veto, KSOM_E_ADDINGNOTALLOWED, u"AB",
       {"ask:x"}},
      {"add, telling fails: undone", true, Answer::Agree, Answer::Fail, Answer::Agree, KSOM_E_ADDINGNOTALLOWED,
       u"AB", {"ask:x"}},
      {"remove, both agree", false, Answer::Agree, Answer::Agree, Answer::Agree, S_OK, u"A", {"ask:B", "told:B"}},
      {"remove, first vetoes", false, Answer::Veto, Answer::Agree, Answer::Agree, KSOM_E_REMOVINGNOTALLOWED,
       u"AB", {}},
      {"remove, telling denied: row back", false, Answer::Agree, Answer::Deny, Answer::Agree, E_ACCESSDENIED,
       u"AB", {"ask:B"}},
      {"remove, telling fails: row back", false, Answer::Agree, Answer::Fail, Answer::Agree,
       KSOM_E_REMOVINGNOTALLOWED, u"AB", {"ask:B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    AddItems({u"A", u"B"});
    Sink first, second;
    first.ask = c.first;
    first.tell = c.firstTell;
    second.ask = c.second;
    DWORD cookie1 = Connect(first);
    DWORD cookie2 = Connect(second);
    EXPECT_NE(cookie1, cookie2);
    HRESULT hr = c.adding ? Collection()->Add(Text(u"x").Get(), Missing(), Missing(), Missing())
                          : Collection()->Remove(Text(u"b").Get());
    EXPECT_EQ(c.expected, hr);
    if (hr == KSOM_E_ADDINGNOTALLOWED || hr == KSOM_E_REMOVINGNOTALLOWED) {
      EXPECT_EQ(0u, KsTestThreadErrorText().find(c.adding ? u"Adding this item is not allowed."
                                                          : u"Removing this item is not allowed."));
    }
    EXPECT_EQ(c.items, Items());
    EXPECT_EQ(c.secondCalls, second.calls);
    TearDown();  // the view releases its sinks before they go
    view_ = nullptr;
  }
}

TEST_F(TableView, MoveShiftsTheRowsBetweenAndTellsTheSinks) {
  AddItems({u"A", u"B", u"C", u"D"});
  Sink sink;
  Connect(sink);
  EXPECT_EQ(S_OK, Collection()->Move(Pos(0).Get(), 2));
  EXPECT_EQ(u"BCAD", Items());
  EXPECT_EQ(S_OK, Collection()->Move(Text(u"d").Get(), -3));
  EXPECT_EQ(u"DBCA", Items());
  EXPECT_EQ((std::vector<std::string>{"moved:A@0>2", "moved:D@3>0"}), sink.calls);
  EXPECT_EQ(E_INVALIDARG, Collection()->Move(Pos(0).Get(), 0));
  EXPECT_EQ(E_INVALIDARG, Collection()->Move(Pos(0).Get(), 4));
  EXPECT_EQ(E_INVALIDARG, Collection()->Move(Pos(1).Get(), -2));
  EXPECT_EQ(u"DBCA", Items());
  TearDown();
  view_ = nullptr;
}

// A sink that refuses a move (fails when told) undoes it: the rows go back to their order and the sinks told of
// the move before it are told that the row moved back; the sinks after it hear of neither.
TEST_F(TableView, ARefusedMoveIsUndoneAndTheSinksToldBeforeLearnOfIt) {
  AddItems({u"A", u"B", u"C", u"D"});
  Sink first, refusing, last;
  refusing.tell = Answer::Fail;
  Connect(first);
  Connect(refusing);
  Connect(last);
  EXPECT_EQ(E_FAIL, Collection()->Move(Pos(0).Get(), 2));
  EXPECT_EQ(u"ABCD", Items());
  EXPECT_EQ((std::vector<std::string>{"moved:A@0>2", "moved:A@2>0"}), first.calls);
  EXPECT_EQ((std::vector<std::string>{"moved:A@0>2"}), refusing.calls);
  EXPECT_TRUE(last.calls.empty());
  // Once the sink agrees, the same move holds.
  refusing.tell = Answer::Agree;
  EXPECT_EQ(S_OK, Collection()->Move(Pos(0).Get(), 2));
  EXPECT_EQ(u"BCAD", Items());
  TearDown();
  view_ = nullptr;
}

// A sink that checks moves is asked before the row moves: its refusal (a failure or a veto) leaves the rows as they
// were and no sink hears of a move, so nothing that keeps the order is written and undone.
TEST_F(TableView, ASinkThatChecksMovesIsAskedBeforeTheRowMoves) {
  AddItems({u"A", u"B", u"C", u"D"});
  Sink keeper, checker;
  checker.checksMoves = true;
  Connect(keeper);
  const DWORD checking = Connect(checker);
  const struct {
    Answer answer;
    HRESULT result;
    const char16_t* items;
  } cases[] = {{Answer::Deny, E_ACCESSDENIED, u"ABCD"},
               {Answer::Veto, E_ACCESSDENIED, u"ABCD"},
               {Answer::Agree, S_OK, u"BCAD"}};
  for (const auto& c : cases) {
    checker.ask = c.answer;
    checker.calls.clear();
    keeper.calls.clear();
    EXPECT_EQ(c.result, Collection()->Move(Pos(0).Get(), 2));
    EXPECT_EQ(c.items, Items());
    const std::vector<std::string> told = c.result == S_OK ? std::vector<std::string>{"moved:A@0>2"}
                                                           : std::vector<std::string>{};
    std::vector<std::string> checked{"check:A"};
    checked.insert(checked.end(), told.begin(), told.end());
    EXPECT_EQ(checked, checker.calls);
    EXPECT_EQ(told, keeper.calls);
  }
  // Whoever holds the collection cannot take the check away.
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(S_OK, view_->FindConnectionPoint(IID_IKSTableViewCollectionEvents, &point));
  EXPECT_EQ(E_ACCESSDENIED, point->Unadvise(checking));
  checker.ask = Answer::Deny;
  EXPECT_EQ(E_ACCESSDENIED, Collection()->Move(Pos(0).Get(), 2));
  TearDown();
  view_ = nullptr;
}

// An item's data is the list's as much as the item: a sink that checks it is asked first, and a refusal leaves the
// data as it was; the check stays connected for the collection's life.
TEST_F(TableView, ASinkThatChecksItemDataIsAskedBeforeTheDataChanges) {
  AddItems({u"A", u"B"});
  Sink checker;
  checker.checksItemData = true;
  const DWORD checking = Connect(checker);
  const auto data = [&] {
    VariantValue held;
    EXPECT_EQ(S_OK, Collection()->GetItemData(Pos(1).Get(), held.Ptr()));
    return held.Type() == VT_BSTR ? std::u16string(held.Get().bstrVal) : std::u16string(u"-");
  };
  const struct {
    Answer answer;
    HRESULT result;
    const char16_t* data;
  } cases[] = {{Answer::Deny, E_ACCESSDENIED, u"-"}, {Answer::Veto, E_ACCESSDENIED, u"-"}, {Answer::Agree, S_OK, u"kept"}};
  for (const auto& c : cases) {
    checker.ask = c.answer;
    checker.calls.clear();
    EXPECT_EQ(c.result, Collection()->SetItemData(Pos(1).Get(), VariantValue(u"kept").Get()));
    EXPECT_EQ(std::vector<std::string>{"data:1"}, checker.calls);
    EXPECT_EQ(c.data, data());
  }
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(S_OK, view_->FindConnectionPoint(IID_IKSTableViewCollectionEvents, &point));
  EXPECT_EQ(E_ACCESSDENIED, point->Unadvise(checking));
  TearDown();
  view_ = nullptr;
}

// Two parts of three and two rows (items "a".."c" and "d", "e") combined into one view.
class CombinedTableView : public TableView {
 protected:
  void SetUp() override {
    TableView::SetUp();
    // The parts call the combined view's sinks through the library's own dispatch.
    ASSERT_EQ(S_OK, KsRegisterTypeLibrary());
    first_ = view_;
    ASSERT_EQ(S_OK, CKSTableViewCollection::CreateInstanceWith(nullptr, nullptr, nullptr, 0, 0, &second_));
    view_ = first_;
    AddItems({u"a", u"b", u"c"});
    view_ = second_;
    AddItems({u"d", u"e"});
    IUnknown* parts[] = {static_cast<IKSTableView2*>(first_), static_cast<IKSTableView2*>(second_)};
    ASSERT_EQ(S_OK, CKSTableViewCollection::CreateCombined(nullptr, 2, parts, 0, &view_));
  }
  void TearDown() override {
    TableView::TearDown();
    view_ = nullptr;
    for (CKSTableViewCollection* part : {first_, second_}) {
      if (part) part->Release();
    }
    first_ = second_ = nullptr;
  }
  CKSTableViewCollection* first_ = nullptr;
  CKSTableViewCollection* second_ = nullptr;
};

TEST_F(CombinedTableView, PositionsAndKeysReachThePartThatHoldsTheRow) {
  LONG count = 0;
  EXPECT_EQ(S_OK, view_->get_Count(&count));
  EXPECT_EQ(5, count);
  EXPECT_EQ(u"abcde", Items());
  struct Case {
    const char* name;
    VariantValue index;
    HRESULT expected;
    LONG position;
  } cases[] = {
      {"position in the second part", Pos(3), S_OK, 3},
      {"key in the second part", Text(u"E"), S_OK, 4},
      {"key in the first part", Text(u"b"), S_OK, 1},
      {"position past the rows is checked", Pos(7), E_INVALIDARG, -1},
      {"unknown key", Text(u"z"), KSOM_E_KEYNOTFOUND, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LONG position = 99;
    EXPECT_EQ(c.expected, view_->IndexOf(c.index.Get(), &position));
    EXPECT_EQ(c.position, position);
  }
  EXPECT_EQ(S_OK, view_->SetItemData(Text(u"d").Get(), Pos(9).Get()));
  VariantValue data;
  EXPECT_EQ(S_OK, second_->GetItemData(Pos(0).Get(), data.Ptr()));
  EXPECT_EQ(9, data.Get().lVal);
  EXPECT_EQ(E_NOTIMPL, view_->Move(Pos(0).Get(), 1));
  EXPECT_EQ(E_INVALIDARG, view_->Add(Text(u"x").Get(), Missing(), Pos(0).Get(), Missing()));
}

TEST_F(CombinedTableView, ThePartsEventsComeBackWithGlobalPositions) {
  Sink sink;
  Connect(sink);
  // Added into the second part at its position 1: the combined view announces position 4 and counts 6.
  ASSERT_EQ(S_OK, static_cast<IKSTableViewCollection*>(second_)->Add(Text(u"x").Get(), Missing(), Missing(),
                                                                    Pos(0).Get()));
  LONG count = 0;
  view_->get_Count(&count);
  EXPECT_EQ(6, count);
  EXPECT_EQ(u"abcdxe", Items());
  // A move inside a part keeps the part's own positions.
  ASSERT_EQ(S_OK, static_cast<IKSTableViewCollection*>(second_)->Move(Pos(0).Get(), 2));
  // Removed through the combined view: the part fires, the combined view passes it on and counts again.
  ASSERT_EQ(S_OK, view_->Remove(Text(u"a").Get()));
  view_->get_Count(&count);
  EXPECT_EQ(5, count);
  EXPECT_EQ((std::vector<std::string>{"ask:x", "told:x@4", "moved:d@0>2", "ask:a", "told:a"}), sink.calls);

  // A veto of the combined view's sink stops a part's add; the combined Add hands the item to the parts in
  // order and the first that takes it wins.
  sink.ask = Answer::Veto;
  EXPECT_EQ(KSOM_E_ADDINGNOTALLOWED, static_cast<IKSTableViewCollection*>(first_)->Add(Text(u"y").Get(),
                                                                                    Missing(), Missing(), Missing()));
  sink.ask = Answer::Agree;
  EXPECT_EQ(S_OK, view_->Add(Text(u"y").Get(), Missing(), Missing(), Missing()));
  EXPECT_EQ(u"bcyxed", Items());
  TearDown();  // the views release the sink before it goes
}

TEST_F(CombinedTableView, CombiningChecksItsParts) {
  CKSTableViewCollection* made = nullptr;
  IUnknown* one[] = {static_cast<IKSTableView2*>(first_)};
  EXPECT_EQ(E_INVALIDARG, CKSTableViewCollection::CreateCombined(nullptr, 1, one, 0, &made));
  IUnknown* withNull[] = {static_cast<IKSTableView2*>(first_), nullptr};
  EXPECT_EQ(E_INVALIDARG, CKSTableViewCollection::CreateCombined(nullptr, 2, withNull, 0, &made));
  CKSTableViewCollection* written = nullptr;
  ASSERT_EQ(S_OK, CKSTableViewCollection::CreateInstanceWith(nullptr, nullptr, nullptr, 0, 0, &written));
  ASSERT_EQ(S_OK, written->AppendRows(1, 0, 3));
  IUnknown* otherColumns[] = {static_cast<IKSTableView2*>(first_), static_cast<IKSTableView2*>(written)};
  EXPECT_EQ(E_INVALIDARG, CKSTableViewCollection::CreateCombined(nullptr, 2, otherColumns, 0, &made));
  EXPECT_EQ(nullptr, made);
  written->Release();
  // A failed combination left no sink behind on the parts.
  EXPECT_EQ(2, first_->RefCount());
}

TEST_F(CombinedTableView, RangesRunAcrossTheParts) {
  // Three written parts of 3, 0 and 2 rows with one column each.
  CKSTableViewCollection* parts[3] = {};
  const LONG sizes[3] = {3, 0, 2};
  for (int p = 0; p < 3; ++p) {
    ASSERT_EQ(S_OK, CKSTableViewCollection::CreateInstanceWith(nullptr, nullptr, nullptr, 0, 0, &parts[p]));
    ASSERT_EQ(S_OK, parts[p]->AppendRows(sizes[p], 1, 1));
    std::vector<GUID> ids;
    std::vector<VariantValue> cells;
    std::vector<VARIANT> values;
    for (LONG r = 0; r < sizes[p]; ++r) {
      ids.push_back(GUID{static_cast<uint32_t>(p * 10 + r), 0, 0, {}});
      cells.push_back(Text(p == 0 ? (r == 0 ? u"p0r0" : r == 1 ? u"p0r1" : u"p0r2") : (r == 0 ? u"p2r0" : u"p2r1")));
    }
    for (const VariantValue& cell : cells) values.push_back(cell.Get());
    if (sizes[p] > 0) {
      ASSERT_EQ(S_OK, parts[p]->SetRows(0, sizes[p], sizes[p], ids.data(), sizes[p], values.data()));
    }
  }
  CKSTableViewCollection* combined = nullptr;
  IUnknown* faces[] = {static_cast<IKSTableView2*>(parts[0]), static_cast<IKSTableView2*>(parts[1]),
                       static_cast<IKSTableView2*>(parts[2])};
  ASSERT_EQ(S_OK, CKSTableViewCollection::CreateCombined(nullptr, 3, faces, 1, &combined));
  LONG count = 0;
  EXPECT_EQ(S_OK, combined->get_RowCount(&count));
  EXPECT_EQ(5, count);
  VariantValue rows;
  ASSERT_EQ(S_OK, combined->GetRows(2, 2, rows.Ptr()));
  ASSERT_EQ(VT_ARRAY | VT_VARIANT, rows.Type());
  auto* row = static_cast<VARIANT*>(rows.Get().parray->pvData);
  std::u16string got;
  for (int i = 0; i < 2; ++i) got += TextOf(static_cast<VARIANT*>(row[i].parray->pvData)[0]) + u" ";
  EXPECT_EQ(u"p0r2 p2r0 ", got);
  VariantValue cell;
  EXPECT_EQ(S_OK, combined->GetValue(4, 0, cell.Ptr()));
  EXPECT_EQ(u"p2r1", TextOf(cell.Get()));
  GUID id{};
  EXPECT_EQ(S_OK, combined->GetRowId(3, &id));
  EXPECT_EQ(20u, id.Data1);
  EXPECT_EQ(E_INVALIDARG, combined->GetRows(3, 3, rows.Ptr()));
  combined->Release();
  for (CKSTableViewCollection* part : parts) part->Release();
}

TEST_F(TableView, ConnectionPointLookup) {
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(E_INVALIDARG, view_->FindConnectionPoint(IID_IKSTableViewCollectionEvents, nullptr));
  EXPECT_EQ(CONNECT_E_NOCONNECTION, view_->FindConnectionPoint(IID_IDispatch, &point));
  EXPECT_EQ(nullptr, point.Get());
  ASSERT_EQ(S_OK, view_->FindConnectionPoint(IID_IKSTableViewCollectionEvents, &point));
  EXPECT_EQ(2, view_->RefCount());  // a held point keeps its view alive
}

TEST_F(TableView, WrittenRowsGiveCellsIdsAndRanges) {
  const GUID ids[4] = {{1, 0, 0, {}}, {2, 0, 0, {}}, {3, 0, 0, {}}, {4, 0, 0, {}}};
  VARIANT values[6];
  VariantValue cells[6] = {Text(u"first"), Pos(10), VariantValue(1.5), Text(u"second"), Pos(20), VariantValue(2.5)};
  for (int i = 0; i < 6; ++i) values[i] = cells[i].Get();
  IKSTableViewWrite* write = view_;
  // One declaration serves the engine (its query header) and this library (the table-view header).
  static_assert(std::is_same_v<decltype(&IKSTableViewWrite::SetRows),
                               HRESULT (IKSTableViewWrite::*)(LONG, LONG, LONG, const GUID*, LONG, const VARIANT*)>);
  ASSERT_EQ(S_OK, write->AppendRows(2, 2, 3));
  ASSERT_EQ(S_OK, write->SetRows(0, 2, 4, ids, 6, values));
  EXPECT_EQ(E_UNEXPECTED, write->AppendRows(1, 1, 3));  // another row shape
  EXPECT_EQ(E_INVALIDARG, write->SetRows(1, 2, 4, ids, 6, values));  // past the batch
  EXPECT_EQ(E_NOINTERFACE, write->AttachRowSource(write));  // not a row source

  LONG count = 0;
  EXPECT_EQ(S_OK, Table()->get_ColumnCount(&count));
  EXPECT_EQ(3, count);
  EXPECT_EQ(S_OK, Table()->put_CacheRows(VARIANT_FALSE));
  for (int pass = 0; pass < 2; ++pass) {  // in-memory values survive reads with the cache off
    VariantValue cell;
    EXPECT_EQ(S_OK, Table()->GetValue(1, 1, cell.Ptr()));
    EXPECT_EQ(20, cell.Get().lVal);
  }
  VariantValue cell;
  EXPECT_EQ(E_INVALIDARG, Table()->GetValue(0, 3, cell.Ptr()));
  EXPECT_EQ(E_INVALIDARG, Table()->GetValue(2, 0, cell.Ptr()));

  GUID id{};
  EXPECT_EQ(S_OK, Table()->GetRowSecondId(1, &id));
  EXPECT_EQ(ids[3], id);
  BSTR text = nullptr;
  EXPECT_EQ(S_OK, Table()->GetRowIdText(1, &text));
  EXPECT_EQ(std::u16string(u"{00000003-0000-0000-0000-000000000000}"), text);
  SysFreeString(text);
  LONG position = -1;
  EXPECT_EQ(S_OK, Collection()->IndexOf(Text(u"SECOND").Get(), &position));  // first column as key
  EXPECT_EQ(1, position);

  struct Case {
    LONG first, count;
    HRESULT expected;
    LONG rows;  // -1: VT_EMPTY
  } ranges[] = {{0, -1, S_OK, 2}, {1, 1, S_OK, 1}, {2, -1, S_OK, -1}, {1, 2, E_INVALIDARG, -1},
                {-1, 1, E_INVALIDARG, -1}, {0, -2, E_INVALIDARG, -1}};
  for (const Case& c : ranges) {
    SCOPED_TRACE(testing::Message() << c.first << "," << c.count);
    VariantValue rows;
    EXPECT_EQ(c.expected, Table()->GetRows(c.first, c.count, rows.Ptr()));
    if (c.rows < 0) {
      EXPECT_EQ(VT_EMPTY, rows.Type());
      continue;
    }
    ASSERT_EQ(VT_ARRAY | VT_VARIANT, rows.Type());
    SAFEARRAY* outer = rows.Get().parray;
    LONG upper = -1;
    SafeArrayGetUBound(outer, 1, &upper);
    EXPECT_EQ(c.rows - 1, upper);
    VARIANT* elements = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(outer, reinterpret_cast<void**>(&elements)));
    ASSERT_EQ(VT_ARRAY | VT_VARIANT, elements[0].vt);
    VARIANT* rowCells = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(elements[0].parray, reinterpret_cast<void**>(&rowCells)));
    EXPECT_EQ(c.first == 0 ? u"first" : u"second", TextOf(rowCells[0]));
    SafeArrayUnaccessData(elements[0].parray);
    SafeArrayUnaccessData(outer);
  }

  // An added row has no values to hand out.
  AddItems({u"x"});
  VariantValue rows;
  EXPECT_EQ(E_NOTIMPL, Table()->GetRows(0, -1, rows.Ptr()));
  EXPECT_EQ(VT_EMPTY, rows.Type());
}

TEST_F(TableView, EnumeratorWalksTheItems) {
  AddItems({u"A", u"B", u"C"});
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(S_OK, Collection()->get__NewEnum(&unknown));
  ComPtr<IEnumVARIANT> items;
  ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)));
  EXPECT_EQ(S_OK, items->Skip(1));
  ComPtr<IEnumVARIANT> clone;
  ASSERT_EQ(S_OK, items->Clone(&clone));
  VARIANT got[5];
  ULONG fetched = 0;
  EXPECT_EQ(S_FALSE, clone->Next(5, got, &fetched));
  ASSERT_EQ(2u, fetched);
  EXPECT_EQ(u"B", TextOf(got[0]));
  EXPECT_EQ(u"C", TextOf(got[1]));
  for (ULONG i = 0; i < fetched; ++i) VariantClear(&got[i]);
  EXPECT_EQ(S_FALSE, items->Skip(5));
  EXPECT_EQ(S_OK, items->Reset());
  EXPECT_EQ(S_OK, items->Next(1, got, nullptr));
  EXPECT_EQ(u"A", TextOf(got[0]));
  VariantClear(&got[0]);
}

// An owner's view holds the owner; an embedded view (the owner holds it) only passes its further references on
// to the owner, and when it falls back to the owner's reference only the first subscriber stays connected.
TEST_F(TableView, ConnectionsKeepTheirCookiesAndAreEnumeratedInOrder) {
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(S_OK, view_->FindConnectionPoint(IID_IKSTableViewCollectionEvents, &point));
  Sink a, b, c;
  DWORD cookies[3] = {};
  ASSERT_EQ(S_OK, point->Advise(&a, &cookies[0]));
  ASSERT_EQ(S_OK, point->Advise(&b, &cookies[1]));
  EXPECT_EQ(S_OK, point->Unadvise(cookies[0]));
  EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(cookies[0]));
  EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(9));
  ASSERT_EQ(S_OK, point->Advise(&c, &cookies[2]));
  EXPECT_EQ((std::vector<DWORD>{0, 1, 2}), std::vector<DWORD>(cookies, cookies + 3));  // slots are never reused
  EXPECT_EQ(1, a.Refs());

  ComPtr<IEnumConnections> connections;
  ASSERT_EQ(S_OK, point->EnumConnections(&connections));
  CONNECTDATA data[4] = {};
  ULONG fetched = 0;
  EXPECT_EQ(S_FALSE, connections->Next(4, data, &fetched));
  ASSERT_EQ(2u, fetched);
  EXPECT_EQ(1u, data[0].dwCookie);
  EXPECT_EQ(2u, data[1].dwCookie);
  for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();
  EXPECT_EQ(S_OK, connections->Reset());
  EXPECT_EQ(S_FALSE, connections->Skip(5));
  EXPECT_EQ(S_FALSE, connections->Next(1, data, &fetched));
  EXPECT_EQ(0u, fetched);

  // A subscriber without the events interface cannot connect.
  IUnknown* notASink = static_cast<IKSThis*>(view_);
  DWORD cookie = 0;
  EXPECT_EQ(CONNECT_E_CANNOTCONNECT, point->Advise(notASink, &cookie));
  IID iid{};
  EXPECT_EQ(S_OK, point->GetConnectionInterface(&iid));
  EXPECT_EQ(IID_IKSTableViewCollectionEvents, iid);
  ComPtr<IConnectionPointContainer> container;
  EXPECT_EQ(S_OK, point->GetConnectionPointContainer(&container));
  EXPECT_EQ(static_cast<IConnectionPointContainer*>(view_), container.Get());
  connections = nullptr;
  container = nullptr;
  point = nullptr;
  TearDown();  // the view releases its sinks before they go
  view_ = nullptr;
}

TEST_F(TableView, OwnerReferences) {
  auto* owner = new FakeObject(GUID{});
  owner->AddRef();  // the test's own reference, so the count can be read after the views are gone
  for (LONG embedded : {0, 1}) {
    SCOPED_TRACE(embedded);
    CKSTableViewCollection* view = nullptr;
    ASSERT_EQ(S_OK, CKSTableViewCollection::CreateInstanceWith(nullptr, nullptr,
                                                               static_cast<IInternalKSObject2*>(owner), 0,
                                                               embedded, &view));
    EXPECT_EQ(embedded ? 2 : 3, owner->refs);
    Sink first, second;
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, view->FindConnectionPoint(IID_IKSTableViewCollectionEvents, &point));
    DWORD cookie = 0;
    point->Advise(&first, &cookie);
    point->Advise(&second, &cookie);
    EXPECT_EQ(3, owner->refs);
    point = nullptr;
    EXPECT_EQ(embedded ? 2 : 3, owner->refs);
    EXPECT_EQ(2, first.Refs());
    EXPECT_EQ(embedded ? 1 : 2, second.Refs());
    view->Release();
    EXPECT_EQ(2, owner->refs);
    EXPECT_EQ(1, first.Refs());
    EXPECT_EQ(1, second.Refs());
  }
  owner->Release();
  owner->Release();
}

TEST_F(TableView, ClassFactoryHookMakesAnEmptyWritableView) {
  CKSBase* object = nullptr;
  ASSERT_EQ(S_OK, KsNewTableViewCollection(nullptr, &object));
  ComPtr<IKSTableViewCollection> collection;
  EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&collection)));
  LONG count = -1;
  EXPECT_EQ(S_OK, collection->get_Count(&count));
  EXPECT_EQ(0, count);
  object->Release();
  IKSTableView* table = nullptr;
  ASSERT_EQ(S_OK, CKSTableViewCollection::CreateInstance(nullptr, &table));
  EXPECT_EQ(S_OK, table->get_RowCount(&count));
  table->Release();
}

}  // namespace
