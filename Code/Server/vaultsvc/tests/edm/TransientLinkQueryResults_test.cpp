// Link-query results: the rows of an object query applied to one object as links (added and removed, through the
// engine's row protocol or in one bulk call), the protocol's order and counts (one header per transfer, the first
// ID of each row), rows read from a row source, and the rows of a table view linked, in a real section.
#include "transient/CKSLinkQueryResults.h"
#include "EdmModelTest.h"

#include <Com/BStr.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using edm::CKSLinkQueryResults;
using Names = std::vector<std::u16string>;

const GUID& kLink = kKsDocumentContainmentLink;

class TransientLinkQueryResultsTest : public EdmModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmModelTest::SetUp());
    target_ = NewFolder(u"Target");
    for (const char16_t* name : {u"A", u"B", u"C"}) docs_.push_back(NewDocument(name));
    ASSERT_EQ(S_OK, CKSLinkQueryResults::CreateInstance(error_, nullptr, &sink_));
  }
  void TearDown() override {
    sink_.Reset();
    docs_.clear();
    target_.Reset();
    EdmModelTest::TearDown();
  }
  ComPtr<IKSObjectQuery> QueryOf(std::vector<IKSObject*> objects) {
    ComPtr<IKSObjectQuery> all;
    EXPECT_EQ(S_OK, section_->CreateQuery(0, 1, &all));
    ComPtr<IKSEngineQuery> engine, set;
    EXPECT_EQ(S_OK, all->get_EngineQuery(&engine));
    EXPECT_EQ(S_OK, engine->CreateEmpty(&set));
    for (IKSObject* object : objects) {
      GUID id = IdOf(object);
      EXPECT_EQ(S_OK, set->Add(&id));
    }
    ComPtr<IKSObjectQuery> query;
    EXPECT_EQ(S_OK, As<IKSSection2>(section_.Get(), IID_IKSSection2)->CreateQueryFromEngineQuery(set.Get(), &query));
    return query;
  }
  ComPtr<IKSObjectQuery> AllDocs() { return QueryOf({docs_[0].Get(), docs_[1].Get(), docs_[2].Get()}); }
  // The target's children over the link.
  ComPtr<IKSObjectQuery> LinkedQuery() {
    ComPtr<IKSObjectQuery> children;
    EXPECT_EQ(S_OK, QueryOf({target_.Get()})->Navigate1(kLink, 0, &children));
    return children ? children : QueryOf({});
  }
  Names Linked() {
    ComPtr<IKSObjectQuery> children = LinkedQuery();
    Names names;
    if (!children) return names;
    ComPtr<IKSEngineQuery> engine;
    EXPECT_EQ(S_OK, children->get_EngineQuery(&engine));
    ULONG count = 0;
    EXPECT_EQ(S_OK, engine->Count(&count));
    for (ULONG i = 0; i < count; ++i) {
      GUID id{};
      EXPECT_EQ(S_OK, engine->GetAt(i, &id));
      ComPtr<IKSObject> object;
      EXPECT_EQ(S_OK, section_->OpenObject(id, &object));
      names.push_back(DisplayName(object.Get()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  GUID Id(size_t i) { return IdOf(docs_[i].Get()); }
  // The revocation mark of the section's transaction.
  LONG Revoked() {
    ComPtr<IKSInternalSection> internal = As<IKSInternalSection>(section_.Get(), IID_IKSInternalSection);
    LONG revoked = -1;
    if (internal) { EXPECT_EQ(S_OK, internal->get_TransactionRevoked(&revoked)); }
    return revoked;
  }

  CKSError error_;
  ComPtr<IKSObject> target_;
  std::vector<ComPtr<IKSObject>> docs_;
  ComPtr<CKSLinkQueryResults> sink_;
};

bool NoBulk() { return false; }
bool Bulk() { return true; }

TEST_F(TransientLinkQueryResultsTest, TheRowsOfAQueryAreLinkedAndUnlinked) {
  for (bool (*setting)() : {&NoBulk, &Bulk}) {
    SCOPED_TRACE(setting == &Bulk ? "bulk" : "row by row");
    sink_->SetBulkLinkSetting(setting);
    ASSERT_EQ(S_OK, sink_->LinkRows(target_.Get(), kLink, AllDocs().Get())) << Text();
    EXPECT_EQ((Names{u"A", u"B", u"C"}), Linked());
    // Removing never goes in bulk, and the same sink serves one transfer after another.
    ASSERT_EQ(S_OK, sink_->UnlinkRows(target_.Get(), kLink, QueryOf({docs_[0].Get(), docs_[2].Get()}).Get()))
        << Text();
    EXPECT_EQ(Names{u"B"}, Linked());
    // A link that is not there cannot be removed: the transfer stops there.
    EXPECT_EQ(KSOM_E_CANNOTDELETERELATION, sink_->UnlinkRows(target_.Get(), kLink, AllDocs().Get()));
    ASSERT_EQ(S_OK, sink_->UnlinkRows(target_.Get(), kLink, LinkedQuery().Get())) << Text();
    EXPECT_EQ(Names{}, Linked());
  }
  EXPECT_EQ(E_INVALIDARG, sink_->LinkRows(nullptr, kLink, AllDocs().Get()));
  EXPECT_EQ(E_INVALIDARG, sink_->UnlinkRows(target_.Get(), kLink, nullptr));
}

// A transfer that stops after it changed links revokes the section's work; one that changed nothing does not.
TEST_F(TransientLinkQueryResultsTest, ATransferThatFailsHalfwayRevokesTheSection) {
  sink_->SetBulkLinkSetting(&NoBulk);
  ASSERT_EQ(S_OK, sink_->LinkRows(target_.Get(), kLink, QueryOf({docs_[0].Get(), docs_[1].Get()}).Get())) << Text();
  EXPECT_EQ(KSOM_E_CANNOTDELETERELATION,
            sink_->UnlinkRows(target_.Get(), kLink, QueryOf({docs_[2].Get(), docs_[0].Get()}).Get()));
  EXPECT_EQ(0, Revoked());  // the first row failed: nothing was changed
  EXPECT_EQ(KSOM_E_CANNOTDELETERELATION,
            sink_->UnlinkRows(target_.Get(), kLink, QueryOf({docs_[1].Get(), docs_[2].Get()}).Get()));
  EXPECT_EQ(1, Revoked());  // B was unlinked before C failed
}

TEST_F(TransientLinkQueryResultsTest, TheSinkTakesOneHeaderAndTheFirstIdOfEachRow) {
  const GUID other{};  // the second ID of a row: never linked
  const GUID ids[] = {Id(0), other, Id(1), other, Id(2), other};
  struct Case {
    const char* what;
    LONG rows, cells;
    const GUID* array;
    HRESULT hr;
    Names linked;
  } cases[] = {
      {"three rows of two IDs", 3, 6, ids, S_OK, {u"A", u"B", u"C"}},
      {"the IDs do not fill the rows", 3, 5, ids, E_INVALIDARG, {}},
      {"a negative row count", -1, 6, ids, E_INVALIDARG, {}},
      {"IDs without an array", 3, 6, nullptr, E_INVALIDARG, {}},
      {"no rows", 0, 0, nullptr, S_OK, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HRESULT hr = sink_->Transfer(target_.Get(), kLink, true, [&](IKSTableViewWrite* sink) {
      EXPECT_EQ(S_OK, sink->AppendRows(c.rows, 2, 0));
      return sink->SetRows(0, c.rows, c.cells, c.array, 0, nullptr);
    });
    EXPECT_EQ(c.hr, hr);
    EXPECT_EQ(c.linked, Linked());
    ASSERT_EQ(S_OK, sink_->UnlinkRows(target_.Get(), kLink, LinkedQuery().Get()));
  }
  // Out of order: rows before the header, a second header, and calls outside a transfer.
  EXPECT_EQ(E_NOTIMPL, sink_->Transfer(target_.Get(), kLink, true, [&](IKSTableViewWrite* sink) {
    return sink->SetRows(0, 1, 2, ids, 0, nullptr);
  }));
  EXPECT_EQ(E_NOTIMPL, sink_->Transfer(target_.Get(), kLink, true, [&](IKSTableViewWrite* sink) {
    EXPECT_EQ(S_OK, sink->AppendRows(1, 2, 0));
    return sink->AppendRows(1, 2, 0);
  }));
  EXPECT_EQ(E_NOTIMPL, sink_->AppendRows(1, 2, 0));
  EXPECT_EQ(E_NOTIMPL, sink_->SetRows(0, 1, 2, ids, 0, nullptr));
  EXPECT_EQ(Names{}, Linked());
}

TEST_F(TransientLinkQueryResultsTest, RowsAreReadFromARowSourceAndFromATableView) {
  ComPtr<IKSEngineQuery> engine;
  ASSERT_EQ(S_OK, QueryOf({docs_[0].Get(), docs_[1].Get()})->get_EngineQuery(&engine));
  BStr path(u"CommonPropertySet._DISPLAYNAME");
  BSTR paths[] = {path.Get()};
  ASSERT_EQ(S_OK, sink_->Transfer(target_.Get(), kLink, true, [&](IKSTableViewWrite* sink) {
    return engine->FillTableView(1, paths, 0, nullptr, sink, 0, 0, 0, 0, -1, 0, nullptr);
  })) << Text();
  EXPECT_EQ((Names{u"A", u"B"}), Linked());
  // A row source is a header of its own: it cannot follow one.
  EXPECT_EQ(E_NOTIMPL, sink_->Transfer(target_.Get(), kLink, true, [&](IKSTableViewWrite* sink) {
    EXPECT_EQ(S_OK, sink->AppendRows(0, 2, 0));
    return engine->FillTableView(1, paths, 0, nullptr, sink, 0, 0, 0, 0, -1, 0, nullptr);
  }));

  ComPtr<IUnknown> view;
  ASSERT_EQ(S_OK, section_->CreateTableViewCollection(1, &view));
  ASSERT_EQ(S_OK, As<IKSTableViewCollectionWrite>(view.Get(), IID_IKSTableViewCollectionWrite)
                      ->Fill(QueryOf({docs_[2].Get()}).Get(), nullptr, -1))
      << Text();
  ASSERT_EQ(S_OK, sink_->ReadLinkedRows(target_.Get(), kLink, view.Get())) << Text();
  EXPECT_EQ((Names{u"A", u"B", u"C"}), Linked());
  EXPECT_EQ(E_INVALIDARG, sink_->ReadLinkedRows(target_.Get(), kLink, target_.Get()));
  EXPECT_EQ(E_INVALIDARG, sink_->ReadLinkedRows(nullptr, kLink, view.Get()));
}

}  // namespace
