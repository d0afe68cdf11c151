// The query that holds one persistent object alone, through the real section: it holds the object, and the
// extended form narrows to the hybrid-part links only for the one call after SetParentsQueryOnce.
#include "SectionTestSupport.h"

#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>
#include <TestSupport/ComOut.h>

#include <vector>

namespace {

constexpr GUID kItemClass = {0x5EC7104E, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

class ObjectParentsQuery : public SectionTest {
 protected:
  // The IDs of the query's objects, read through a table view without columns.
  std::vector<GUID> Members(IKSObjectQuery* query) {
    std::vector<GUID> ids;
    ComPtr<IUnknown> collection;
    EXPECT_EQ(S_OK, section_->CreateTableViewCollection(1, &collection)) << Why();
    EXPECT_EQ(S_OK, query->FillTableView(collection.Get(), nullptr, -1, VARIANT_TRUE)) << Why();
    ComPtr<IKSTableView2> view;
    EXPECT_EQ(S_OK, collection->QueryInterface(IID_IKSTableView2, Out(view)));
    LONG rows = 0;
    EXPECT_EQ(S_OK, view->get_RowCount(&rows));
    for (LONG row = 0; row < rows; ++row) {
      GUID id{};
      EXPECT_EQ(S_OK, view->GetRowId(row, &id)) << Why();
      ids.push_back(id);
    }
    return ids;
  }

  ComPtr<IKSSection> section_;
};

TEST_F(ObjectParentsQuery, HoldsTheObjectAndNarrowsTheExtendedFormOnce) {
  ASSERT_EQ(S_OK, OpenSection(section_)) << Why();
  ComPtr<IKSInternalSection> internal;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSInternalSection, Out(internal)));
  ComPtr<IKSObject> object;
  ASSERT_EQ(S_OK, internal->CreateObjectEx(kItemClass, 0, &object)) << Why();
  GUID id{};
  ASSERT_EQ(S_OK, object->GetID(&id));
  ComPtr<IInternalKSObject2> persistent;
  ASSERT_EQ(S_OK, object->QueryInterface(IID_IInternalKSObject2, Out(persistent)));

  ComPtr<IKSObjectQuery> query;
  ASSERT_EQ(S_OK, persistent->GetParentsQuery(&query)) << Why();
  EXPECT_EQ(std::vector<GUID>{id}, Members(query.Get()));
  ASSERT_EQ(S_OK, persistent->GetParentsQueryEx(&query)) << Why();
  EXPECT_EQ(std::vector<GUID>{id}, Members(query.Get()));

  // Narrowed to the hybrid-part links, which a plain object has none of; the next call is plain again.
  ASSERT_EQ(S_OK, persistent->SetParentsQueryOnce());
  ASSERT_EQ(S_OK, persistent->GetParentsQueryEx(&query)) << Why();
  EXPECT_EQ(std::vector<GUID>{}, Members(query.Get()));
  ASSERT_EQ(S_OK, persistent->GetParentsQueryEx(&query)) << Why();
  EXPECT_EQ(std::vector<GUID>{id}, Members(query.Get()));

  EXPECT_EQ(E_INVALIDARG, persistent->GetParentsQuery(nullptr));
}

}  // namespace
