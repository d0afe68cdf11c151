// Column lists from property names over a real section: the rows are the named property definitions in the order
// of the names (whatever the array's lower bound), names already given as references resolve the same way, unknown
// names fail the call or are left out when the caller asks so, malformed arrays are refused, and the object layer
// takes the view as the column list of a fill.
#include "EdmModelTest.h"
#include "columns/KsColumnsTableView.h"

#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using edm::KsCreateColumnsTableView;
using edm::KsResolveColumnNames;

// A VARIANT holding a one-dimensional array of the names, as BSTRs or as VARIANTs, from lower bound lower.
VariantValue NameArray(std::initializer_list<const char16_t*> names, VARTYPE type = VT_BSTR, LONG lower = 0) {
  SAFEARRAYBOUND bound{static_cast<ULONG>(names.size()), lower};
  SAFEARRAY* array = SafeArrayCreate(type, 1, &bound);
  LONG index = lower;
  for (const char16_t* name : names) {
    if (type == VT_BSTR) {
      BStr text(name);
      SafeArrayPutElement(array, &index, text.Get());
    } else {
      VariantValue text(name);
      SafeArrayPutElement(array, &index, text.Ptr());
    }
    ++index;
  }
  VariantValue value;
  value.Ptr()->vt = VT_ARRAY | type;
  value.Ptr()->parray = array;
  return value;
}

class EdmColumnsTableViewTest : public EdmModelTest {
 protected:
  // The reference text (ID text) of the definition name names.
  std::u16string Reference(const char16_t* set, const char16_t* property) {
    ComPtr<IKSPropertySet> found;
    EXPECT_EQ(S_OK, metaStore_->GetPropertySet(BStr(set), &found)) << Text();
    ComPtr<DKSPropertyDef2> definition;
    if (found) { EXPECT_EQ(S_OK, found->GetPropertyDef(BStr(property), &definition)) << Text(); }
    BStr id;
    if (definition) { EXPECT_EQ(S_OK, definition->get_ID(&id)); }
    return std::u16string(id.View());
  }
  // The rows of a column view as the references of their definitions; a failure as its code alone.
  std::vector<std::u16string> Rows(const VariantValue& columns, LONG flags, HRESULT* hr) {
    ComPtr<IKSTableView> view;
    *hr = KsCreateColumnsTableView(owner_->Error(), section_.Get(), &columns.Get(), flags, &view);
    std::vector<std::u16string> rows;
    LONG count = 0;
    if (view) { EXPECT_EQ(S_OK, view->get_RowCount(&count)); }
    for (LONG row = 0; row < count; ++row) {
      BStr id;
      EXPECT_EQ(S_OK, view->GetRowIdText(row, &id));
      rows.emplace_back(id.View());
    }
    return rows;
  }

  ComPtr<EdmTestModel> owner_ = MakeOwner();

 private:
  static ComPtr<EdmTestModel> MakeOwner() {
    ComPtr<EdmTestModel> model;
    model.Attach(new EdmTestModel());
    return model;
  }
};

TEST_F(EdmColumnsTableViewTest, RowsFollowTheOrderOfTheNames) {
  const std::u16string type = Reference(u"PropertyDefPropertySet", u"_TYPE");
  const std::u16string display = Reference(u"CommonPropertySet", u"_DISPLAYNAME");
  const std::u16string internal = Reference(u"CommonPropertySet", u"_INTERNALNAME");
  const std::vector<std::u16string> expected = {type, display, internal};
  const struct {
    const char* what;
    VariantValue columns;
    LONG flags;
  } cases[] = {
      {"strings", NameArray({u"PropertyDefPropertySet._TYPE", u"CommonPropertySet._DISPLAYNAME",
                             u"CommonPropertySet._INTERNALNAME"}), 0},
      {"variants from 1", NameArray({u"PropertyDefPropertySet._TYPE", u"CommonPropertySet._DISPLAYNAME",
                                     u"CommonPropertySet._INTERNALNAME"}, VT_VARIANT, 1), 0},
      {"a name twice", NameArray({u"PropertyDefPropertySet._TYPE", u"CommonPropertySet._DISPLAYNAME",
                                  u"PropertyDefPropertySet._TYPE", u"CommonPropertySet._INTERNALNAME"}), 0},
      {"references", NameArray({type.c_str(), display.c_str(), internal.c_str()}), edm::kKsColumnsAreReferences},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(expected, Rows(c.columns, c.flags, &hr));
    EXPECT_EQ(S_OK, hr) << Text();
  }
  // One name: one row, nothing to order.
  HRESULT hr = E_FAIL;
  EXPECT_EQ((std::vector<std::u16string>{internal, type, display}),
            Rows(NameArray({u"CommonPropertySet._INTERNALNAME", u"PropertyDefPropertySet._TYPE",
                            u"CommonPropertySet._DISPLAYNAME"}), 0, &hr));
  EXPECT_EQ((std::vector<std::u16string>{display, internal}),
            Rows(NameArray({u"CommonPropertySet._DISPLAYNAME", u"CommonPropertySet._INTERNALNAME"}), 0, &hr));
  EXPECT_EQ((std::vector<std::u16string>{internal, display}),
            Rows(NameArray({u"CommonPropertySet._INTERNALNAME", u"CommonPropertySet._DISPLAYNAME"}), 0, &hr));
  EXPECT_EQ(std::vector<std::u16string>{display}, Rows(NameArray({u"CommonPropertySet._DISPLAYNAME"}), 0, &hr));
  EXPECT_EQ(S_OK, hr);
}

TEST_F(EdmColumnsTableViewTest, UnknownNamesFailOrAreLeftOut) {
  const std::u16string display = Reference(u"CommonPropertySet", u"_DISPLAYNAME");
  const std::u16string type = Reference(u"PropertyDefPropertySet", u"_TYPE");
  const VariantValue names = NameArray({u"CommonPropertySet._DISPLAYNAME", u"NoSuchSet._NAME",
                                        u"CommonPropertySet._NOSUCHPROPERTY", u"PropertyDefPropertySet._TYPE"});
  HRESULT hr = S_OK;
  EXPECT_TRUE(Rows(names, 0, &hr).empty());
  EXPECT_TRUE(FAILED(hr));
  EXPECT_EQ((std::vector<std::u16string>{display, type}), Rows(names, edm::kKsColumnsSkipUnknown, &hr));
  EXPECT_EQ(S_OK, hr) << Text();

  const VariantValue references = NameArray({display.c_str(), u"{not an id}", type.c_str()});
  EXPECT_TRUE(Rows(references, edm::kKsColumnsAreReferences, &hr).empty());
  EXPECT_TRUE(FAILED(hr));
  EXPECT_EQ((std::vector<std::u16string>{display, type}),
            Rows(references, edm::kKsColumnsAreReferences | edm::kKsColumnsSkipUnknown, &hr));
  EXPECT_EQ(S_OK, hr) << Text();

  // Every name unknown and skipped: an empty list.
  EXPECT_TRUE(Rows(NameArray({u"NoSuchSet._NAME"}), edm::kKsColumnsSkipUnknown, &hr).empty());
  EXPECT_EQ(S_OK, hr) << Text();
}

TEST_F(EdmColumnsTableViewTest, MalformedArgumentsAreRefused) {
  SAFEARRAYBOUND empty{0, 0};
  VariantValue none;
  none.Ptr()->vt = VT_ARRAY | VT_BSTR;
  none.Ptr()->parray = SafeArrayCreate(VT_BSTR, 1, &empty);
  SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
  VariantValue twoDimensions;
  twoDimensions.Ptr()->vt = VT_ARRAY | VT_BSTR;
  twoDimensions.Ptr()->parray = SafeArrayCreate(VT_BSTR, 2, square);
  SAFEARRAYBOUND one{1, 0};
  VariantValue numbers;
  numbers.Ptr()->vt = VT_ARRAY | VT_I4;
  numbers.Ptr()->parray = SafeArrayCreate(VT_I4, 1, &one);
  VariantValue numberInVariant = NameArray({u"CommonPropertySet._DISPLAYNAME"}, VT_VARIANT);
  LONG at = 0;
  VariantValue seven(LONG{7});
  SafeArrayPutElement(numberInVariant.Get().parray, &at, seven.Ptr());
  const struct {
    const char* what;
    VariantValue columns;
    LONG flags;
  } cases[] = {
      {"an empty array", none, 0},
      {"two dimensions", twoDimensions, 0},
      {"no array", VariantValue(u"CommonPropertySet._DISPLAYNAME"), 0},
      {"nothing", VariantValue(), 0},
      {"numbers", numbers, 0},
      {"a number among variants", numberInVariant, 0},
      {"a name without a period", NameArray({u"CommonPropertySet._DISPLAYNAME", u"_DISPLAYNAME"}), 0},
      {"a name without a period, even when skipping", NameArray({u"_DISPLAYNAME"}), edm::kKsColumnsSkipUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HRESULT hr = S_OK;
    EXPECT_TRUE(Rows(c.columns, c.flags, &hr).empty());
    EXPECT_EQ(E_INVALIDARG, hr);
  }
  const VariantValue names = NameArray({u"CommonPropertySet._DISPLAYNAME"});
  EXPECT_EQ(E_POINTER, KsCreateColumnsTableView(owner_->Error(), section_.Get(), &names.Get(), 0, nullptr));
  ComPtr<IKSObjectQuery> definitions;
  LONG count = 0;
  std::vector<GUID> ids;
  EXPECT_EQ(E_POINTER, KsResolveColumnNames(owner_->Error(), section_.Get(), &names.Get(), 0, nullptr, &count, &ids));
  EXPECT_EQ(E_POINTER,
            KsResolveColumnNames(owner_->Error(), section_.Get(), &names.Get(), 0, &definitions, nullptr, &ids));
  EXPECT_EQ(E_POINTER,
            KsResolveColumnNames(owner_->Error(), section_.Get(), &names.Get(), 0, &definitions, &count, nullptr));
  ASSERT_EQ(S_OK, KsResolveColumnNames(owner_->Error(), section_.Get(), &names.Get(), 0, &definitions, &count, &ids));
  EXPECT_EQ(1, count);
  EXPECT_EQ(1u, ids.size());
  EXPECT_TRUE(definitions);
}

// The object layer fills a listing with the view as its columns: an object's display name shows in it.
TEST_F(EdmColumnsTableViewTest, TheViewServesAsTheColumnsOfAListing) {
  ComPtr<IKSObject> folder = NewFolder(u"Alpha");
  ASSERT_TRUE(folder);
  const VariantValue names = NameArray({u"CommonPropertySet._DISPLAYNAME"});
  ComPtr<IKSTableView> columns;
  ASSERT_EQ(S_OK, KsCreateColumnsTableView(owner_->Error(), section_.Get(), &names.Get(), 0, &columns)) << Text();
  ComPtr<IKSInternalSection> internal = As<IKSInternalSection>(section_.Get(), IID_IKSInternalSection);
  ComPtr<IUnknown> listing;
  ASSERT_EQ(S_OK, internal->CreateTableViewCollection(0, &listing)) << Text();
  ComPtr<IKSObjectQuery> query;
  ASSERT_EQ(S_OK, As<IInternalKSObject2>(folder.Get(), IID_IInternalKSObject2)->GetParentsQuery(&query)) << Text();
  ASSERT_EQ(S_OK, As<IKSTableViewCollectionWrite>(listing.Get(), IID_IKSTableViewCollectionWrite)
                      ->Fill(query.Get(), columns.Get(), -1)) << Text();
  ComPtr<IKSTableView> rows = As<IKSTableView>(listing.Get(), IID_IKSTableView);
  LONG rowCount = 0, columnCount = 0;
  ASSERT_EQ(S_OK, rows->get_RowCount(&rowCount));
  ASSERT_EQ(S_OK, rows->get_ColumnCount(&columnCount));
  ASSERT_EQ(1, rowCount);
  bool shown = false;
  for (LONG column = 0; column < columnCount; ++column) {
    VariantValue value;
    ASSERT_EQ(S_OK, rows->GetValue(0, column, value.Ptr())) << Text();
    shown = shown || (value.Type() == VT_BSTR && std::u16string(value.Get().bstrVal) == u"Alpha");
  }
  EXPECT_TRUE(shown);
}

}  // namespace
