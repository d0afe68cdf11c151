// A table view over an engine row source: rows are read lazily, in one engine call per run of rows that are
// not cached, IDs are read alone when only they are wanted, and ordering turns the view into an in-memory one.
#include "CKSTableViewCollection.h"
#include "ObjsrvTestSupport.h"
#include "RowSourceFakes.h"

#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string TextOf(const VARIANT& v) { return v.vt == VT_BSTR ? WideToUtf8(v.bstrVal) : "<not a text>"; }

// The rows of a GetRows result as "<first value>" per row, joined by spaces; the ID texts are checked to lead.
std::string RowTexts(const VARIANT& rows) {
  if (rows.vt != (VT_ARRAY | VT_VARIANT)) return "<no rows>";
  std::string all;
  auto* cells = static_cast<VARIANT*>(rows.parray->pvData);
  for (ULONG i = 0; i < rows.parray->rgsabound[0].cElements; ++i) {
    if (cells[i].vt != (VT_ARRAY | VT_VARIANT) || cells[i].parray->rgsabound[0].cElements != 4) return "<bad row>";
    auto* row = static_cast<VARIANT*>(cells[i].parray->pvData);
    if (row[0].vt != VT_BSTR || row[1].vt != VT_BSTR) return "<no ID texts>";
    all += (all.empty() ? "" : " ") + TextOf(row[2]);
  }
  return all;
}

class TableViewEngineRows : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    ASSERT_EQ(S_OK, CKSTableViewCollection::CreateInstanceWith(nullptr, nullptr, nullptr, 0, 0, &view_));
    source_ = new CountingRowSource();
    ASSERT_EQ(S_OK, CvFinishCreation(source_, IID_IKSRowSource, reinterpret_cast<void**>(&held_)));
    source_->Fill(10);
    ASSERT_EQ(S_OK, view_->AttachRowSource(held_.Get()));
  }
  void TearDown() override {
    if (view_) view_->Release();
  }
  std::string Rows(LONG first, LONG count) {
    VariantValue rows;
    HRESULT hr = view_->GetRows(first, count, rows.Ptr());
    return SUCCEEDED(hr) ? RowTexts(rows.Get()) : "failed";
  }

  CvTempStateRoot root_;
  CKSTableViewCollection* view_ = nullptr;
  CountingRowSource* source_ = nullptr;
  ComPtr<IKSRowSource> held_;
};

TEST_F(TableViewEngineRows, RowsAreReadOnlyWhenAskedForAndOnlyTheRowsAsked) {
  LONG count = 0;
  EXPECT_EQ(S_OK, view_->get_Count(&count));
  EXPECT_EQ(10, count);
  EXPECT_EQ(S_OK, view_->get_ColumnCount(&count));
  EXPECT_EQ(2, count);  // the two ID columns are hidden
  EXPECT_EQ(0, source_->calls);

  EXPECT_EQ("r3c0 r4c0 r5c0 r6c0", Rows(3, 4));
  EXPECT_EQ(1, source_->calls);
  EXPECT_EQ(4, source_->rowsRead);
  EXPECT_EQ("r3c0 r4c0 r5c0 r6c0", Rows(3, 4));  // nothing kept while not caching
  EXPECT_EQ(8, source_->rowsRead);

  // Caching: a run of rows without values is read in one call, cached rows are served from the cache.
  ASSERT_EQ(S_OK, view_->put_CacheRows(VARIANT_TRUE));
  EXPECT_EQ("r1c0 r2c0", Rows(1, 2));
  EXPECT_EQ(3, source_->calls);
  EXPECT_EQ("r0c0 r1c0 r2c0 r3c0 r4c0", Rows(0, 5));
  EXPECT_EQ(5, source_->calls);  // row 0, then rows 3-4
  EXPECT_EQ(13, source_->rowsRead);
  EXPECT_EQ("r0c0 r1c0 r2c0 r3c0 r4c0", Rows(0, 5));
  EXPECT_EQ(13, source_->rowsRead);

  // A cell of an uncached row is read alone and dropped again when the cache is off.
  ASSERT_EQ(S_OK, view_->put_CacheRows(VARIANT_FALSE));
  for (int pass = 1; pass <= 2; ++pass) {
    VariantValue cell;
    EXPECT_EQ(S_OK, view_->GetValue(8, 1, cell.Ptr()));
    EXPECT_EQ("r8c1", TextOf(cell.Get()));
    EXPECT_EQ(13 + pass, source_->rowsRead);
  }
  VariantValue cell;
  EXPECT_EQ(E_INVALIDARG, view_->GetValue(8, 2, cell.Ptr()));
}

TEST_F(TableViewEngineRows, RangeArguments) {
  struct Case {
    const char* name;
    LONG first, count;
    bool withResult, caching;
    HRESULT expected;
    std::string rows;
  } cases[] = {
      {"to the end", 7, -1, true, false, S_OK, "r7c0 r8c0 r9c0"},
      {"from the end to the end", 10, -1, true, false, S_OK, "<no rows>"},
      {"past the end", 8, 3, true, false, E_INVALIDARG, ""},
      {"negative first", -1, 1, true, false, E_INVALIDARG, ""},
      {"below -1", 0, -2, true, false, E_INVALIDARG, ""},
      {"no result while not caching", 0, 2, false, false, E_INVALIDARG, ""},
      {"no result fills the cache", 0, 2, false, true, S_OK, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->put_CacheRows(c.caching ? VARIANT_TRUE : VARIANT_FALSE);
    VariantValue rows;
    EXPECT_EQ(c.expected, view_->GetRows(c.first, c.count, c.withResult ? rows.Ptr() : nullptr));
    if (c.withResult && c.expected == S_OK) {
      EXPECT_EQ(c.rows, RowTexts(rows.Get()));
    }
  }
  const LONG before = source_->rowsRead;
  EXPECT_EQ("r0c0 r1c0", Rows(0, 2));  // served from the cache the last case filled
  EXPECT_EQ(before, source_->rowsRead);
}

TEST_F(TableViewEngineRows, IdsAreReadAloneWhenOnlyTheyAreWanted) {
  GUID id{};
  EXPECT_EQ(S_OK, view_->GetRowId(4, &id));
  EXPECT_EQ(CountingRowSource::IdOf(4), id);
  EXPECT_EQ(S_OK, view_->GetRowSecondId(4, &id));
  EXPECT_EQ(CountingRowSource::SecondIdOf(4), id);
  EXPECT_EQ(2, source_->idReads);
  EXPECT_EQ(0, source_->rowsRead);
  EXPECT_EQ(S_OK, view_->GetRowId(4, &id));  // kept once known
  EXPECT_EQ(2, source_->idReads);
  BStr text;
  EXPECT_EQ(S_OK, view_->GetRowIdText(4, &text));
  EXPECT_EQ(CountingRowSource::Text(CountingRowSource::IdOf(4)), text.View());
  EXPECT_EQ(E_INVALIDARG, view_->GetRowId(10, &id));
}

TEST_F(TableViewEngineRows, ReorderingKeepsTheRowsInTheView) {
  std::vector<GUID> order;
  for (LONG i : {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}) order.push_back(CountingRowSource::IdOf(i));
  EXPECT_EQ(KSOM_E_CANNOTSORT, view_->ReOrder(3, order.data()));
  EXPECT_EQ(S_OK, view_->ReOrder(10, order.data()));
  VARIANT_BOOL caching = VARIANT_FALSE;
  view_->get_CacheRows(&caching);
  EXPECT_EQ(VARIANT_TRUE, caching);
  EXPECT_EQ("r9c0 r8c0 r7c0", Rows(0, 3));
  const LONG read = source_->rowsRead;
  EXPECT_EQ(10, read);  // read once, when the view took its rows over

  // A row moved by two places; the source is not asked again.
  EXPECT_EQ(S_OK, view_->Move(VariantValue(LONG(0)).Get(), 2));
  EXPECT_EQ("r8c0 r7c0 r9c0", Rows(0, 3));
  EXPECT_EQ(E_INVALIDARG, view_->Move(VariantValue(LONG(0)).Get(), 10));
  EXPECT_EQ(E_INVALIDARG, view_->Move(VariantValue(LONG(0)).Get(), 0));
  order[0] = GUID{77, 0, 0, {}};
  EXPECT_EQ(KSOM_E_OBJECTNOTFOUND, view_->ReOrder(10, order.data()));
  EXPECT_EQ(read, source_->rowsRead);
}

TEST_F(TableViewEngineRows, RowsAddedByIdJoinTheEnginesListOnce) {
  VARIANT none;
  VariantInit(&none);
  EXPECT_EQ(S_FALSE, view_->AddEntry(0, GUID_NULL, 0, CountingRowSource::IdOf(3), none, none));
  LONG count = 0;
  view_->get_Count(&count);
  EXPECT_EQ(10, count);  // the engine's list held it: the rows still match the list one to one
  EXPECT_EQ(S_OK, view_->AddEntry(0, GUID_NULL, 0, CountingRowSource::IdOf(10), none, none));
  view_->get_Count(&count);
  EXPECT_EQ(11, count);
  EXPECT_EQ(11u, source_->ids.size());
  EXPECT_EQ("r9c0 r10c0", Rows(9, 2));
}

// An item added before a row of the engine's list is placed there: the engine's list only appends, so the view
// takes its rows over first, as a reordered view does.
TEST_F(TableViewEngineRows, AnItemAddedBeforeARowIsPlacedThere) {
  VARIANT none;
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  ASSERT_EQ(S_OK, view_->Add(VariantValue(u"first").Get(), VariantValue(u"first").Get(), VariantValue(LONG(0)).Get(),
                             none));
  LONG count = 0;
  view_->get_Count(&count);
  EXPECT_EQ(11, count);
  VariantValue item;
  ASSERT_EQ(S_OK, view_->Item(VariantValue(LONG(0)).Get(), item.Ptr()));
  EXPECT_EQ("first", TextOf(item.Get()));
  EXPECT_EQ("r0c0 r1c0", Rows(1, 2));
  EXPECT_EQ(10u, source_->ids.size());  // the engine's list is no longer the view's
}

}  // namespace
