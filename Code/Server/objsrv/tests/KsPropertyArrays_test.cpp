// Property collection arguments turned into engine paths and types: automation collections of texts, null
// objects and values, property definitions given alone, as their property set or by their ID texts, the sort
// column checks.
#include "KsPropertyArrays.h"
#include "QueryTestObjects.h"
#include "SectionTestSupport.h"

#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <objsrv/KsomTableView_NotImpl.h>
#include <Com/OleAuto.h>
#include <TestSupport/ComOut.h>

#include <algorithm>

namespace {

std::vector<std::u16string> Texts(const KsPropertyArrays& arrays) {
  std::vector<std::u16string> texts;
  for (const BStr& path : arrays.paths) texts.push_back(path.Get() ? std::u16string(path.View()) : u"<null>");
  return texts;
}

constexpr unsigned kAll = KsPropertyArrays::kObjects | KsPropertyArrays::kEffectivity |
                          KsPropertyArrays::kLocation | KsPropertyArrays::kTypes;

TEST(KsPropertyArrays, AutomationCollectionsGiveTextsAsReadyPaths) {
  KsTestAttach();
  VariantValue none;
  none.Ptr()->vt = VT_DISPATCH;
  none.Ptr()->pdispVal = nullptr;
  struct Case {
    const char* name;
    std::vector<VariantValue> items;
    LONG sortColumn;
    HRESULT expected;
    std::vector<std::u16string> paths;
  } cases[] = {
      {"three texts", {VariantValue(u"A.x"), VariantValue(u"B.y"), VariantValue(u"*class%.z")}, -1, S_OK,
       {u"A.x", u"B.y", u"*class%.z"}},
      {"a null object", {VariantValue(u"A.x"), none}, 1, S_OK, {u"A.x", u"<null>"}},
      {"a number", {VariantValue(LONG{5})}, 0, S_OK, {u"5"}},
      {"an empty collection", {}, -1, S_OK, {}},
      {"sort column equal to the count", {VariantValue(u"A.x")}, 1, E_INVALIDARG, {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValueList list(c.items);
    KsPropertyArrays arrays;
    ASSERT_EQ(c.expected, KsCollectionToObjectArrays(nullptr, nullptr, &list, kAll, c.sortColumn, arrays));
    EXPECT_EQ(c.paths, Texts(arrays));
    if (c.expected != S_OK) continue;
    EXPECT_EQ(std::vector<LONG>(c.paths.size(), 1), arrays.types);
    EXPECT_EQ(std::vector<LONG>(c.paths.size(), 0), arrays.effectivity);
    for (const auto& object : arrays.objects) EXPECT_FALSE(object);
    if (!c.items.empty()) {
      EXPECT_EQ(0, list.asked.front());
    }
  }
  KsPropertyArrays arrays;
  EXPECT_EQ(E_INVALIDARG, KsCollectionToObjectArrays(nullptr, nullptr, nullptr, kAll, -1, arrays));
}

// A table view of property definitions: columns name, (unused), type, (unused), effectivity, set name.
class DefinitionsView final : public IKSTableViewNotImpl {
 public:
  explicit DefinitionsView(std::vector<std::vector<VariantValue>> rows) : rows_(std::move(rows)) {}
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    *ppv = (iid == IID_IUnknown || iid == IID_IKSTableView) ? static_cast<IKSTableView*>(this) : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT get_RowCount(LONG* count) override {
    *count = static_cast<LONG>(rows_.size());
    return S_OK;
  }
  HRESULT get_ColumnCount(LONG* count) override {
    *count = 6;
    return S_OK;
  }
  HRESULT GetValue(LONG row, LONG column, VARIANT* value) override { return rows_[row][column].CopyTo(value); }
  HRESULT GetRowIdText(LONG row, BSTR* text) override {
    *text = SysAllocString(u"{00000000-0000-0000-0000-000000000001}");
    return S_OK;
  }

 private:
  std::vector<std::vector<VariantValue>> rows_;
};

std::vector<VariantValue> Row(const char16_t* name, VariantValue type, const char16_t* set) {
  return {VariantValue(name), VariantValue(), type, VariantValue(), VariantValue(LONG{3}), VariantValue(set)};
}

TEST(KsPropertyArrays, TableViewRowsGiveTheirSetPathsAndTypes) {
  KsTestAttach();
  struct Case {
    const char* name;
    std::vector<std::vector<VariantValue>> rows;
    HRESULT expected;
    std::vector<std::u16string> paths;
    std::vector<LONG> types;
  } cases[] = {
      {"two definitions",
       {Row(u"Title", VariantValue(LONG{1}), u"Sheet"), Row(u"Size", VariantValue(LONG{4}), u"Sheet")},
       S_OK, {u"Sheet.Title", u"Sheet.Size"}, {1, 4}},
      {"no rows", {}, S_OK, {}, {}},
      {"a type that is not a number", {Row(u"Title", VariantValue(u"1"), u"Sheet")}, E_UNEXPECTED, {}, {}},
      {"a name that is not a text",
       {{VariantValue(LONG{1}), VariantValue(), VariantValue(LONG{1}), VariantValue(), VariantValue(LONG{3}),
         VariantValue(u"Sheet")}},
       E_UNEXPECTED, {}, {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    DefinitionsView view(c.rows);
    KsPropertyArrays arrays;
    ASSERT_EQ(c.expected, KsCollectionToObjectArrays(nullptr, nullptr, &view,
                                                     KsPropertyArrays::kTypes | KsPropertyArrays::kEffectivity,
                                                     -1, arrays));
    EXPECT_EQ(c.paths, Texts(arrays));
    EXPECT_EQ(c.types, arrays.types);
    if (c.expected == S_OK) {
      EXPECT_EQ(std::vector<LONG>(c.paths.size(), 3), arrays.effectivity);
    }
  }
}

class PropertyArraysSchemaTest : public SectionTest {};

TEST_F(PropertyArraysSchemaTest, DefinitionsGiveTheirSetPathsTypesAndObjects) {
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSPropertySet> set;
  ASSERT_EQ(S_OK, metaStore->AddPropertySet(BStr(u"Sheet").Get(), &set)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSPropertySet2> typed;
  ASSERT_EQ(S_OK, set->QueryInterface(IID_IKSPropertySet2, Out(typed)));
  ComPtr<DKSPropertyDef2> title, picture;
  ASSERT_EQ(S_OK, typed->CreatePropertyDefOfType(BStr(u"Title").Get(), 2, 1, &title));
  ASSERT_EQ(S_OK, typed->CreatePropertyDefOfType(BStr(u"Picture").Get(), 2, 10, &picture));

  // One definition passed directly is one element.
  KsPropertyArrays arrays;
  ASSERT_EQ(S_OK, KsCollectionToObjectArrays(nullptr, section.Get(), title.Get(), kAll, 0, arrays))
      << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(std::vector<std::u16string>{u"Sheet.Title"}, Texts(arrays));
  EXPECT_EQ(std::vector<LONG>{1}, arrays.types);
  EXPECT_EQ(std::vector<LONG>{2}, arrays.effectivity);
  ASSERT_EQ(1u, arrays.objects.size());
  EXPECT_TRUE(arrays.objects[0]);

  // Definitions inside an automation collection; a binary property cannot be the sort column.
  VariantValue first, second;
  first.Ptr()->vt = VT_DISPATCH;
  first.Ptr()->pdispVal = title.Get();
  title->AddRef();
  second.Ptr()->vt = VT_DISPATCH;
  second.Ptr()->pdispVal = picture.Get();
  picture->AddRef();
  ValueList list({first, second});
  ASSERT_EQ(S_OK, KsCollectionToObjectArrays(nullptr, section.Get(), &list, KsPropertyArrays::kTypes, 0, arrays));
  EXPECT_EQ((std::vector<std::u16string>{u"Sheet.Title", u"Sheet.Picture"}), Texts(arrays));
  EXPECT_EQ((std::vector<LONG>{1, 10}), arrays.types);
  EXPECT_EQ(DISP_E_BADVARTYPE, KsCollectionToObjectArrays(nullptr, section.Get(), &list, 0, 1, arrays));
  EXPECT_TRUE(arrays.paths.empty());

  // The definitions named by their ID texts: the section's keyed collection of the opened objects.
  BStr titleId, pictureId;
  ASSERT_EQ(S_OK, title->get_ID(&titleId));
  ASSERT_EQ(S_OK, picture->get_ID(&pictureId));
  VariantValue ids;
  ids.Ptr()->vt = VT_ARRAY | VT_BSTR;
  ids.Ptr()->parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
  LONG at = 0;
  ASSERT_EQ(S_OK, SafeArrayPutElement(ids.Get().parray, &at, titleId.Get()));
  at = 1;
  ASSERT_EQ(S_OK, SafeArrayPutElement(ids.Get().parray, &at, pictureId.Get()));
  ComPtr<IKSInternalSection> internal;
  ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSInternalSection, Out(internal)));
  ComPtr<IDispatch> keyed;
  ASSERT_EQ(S_OK, internal->VariantToObject(ids.Get(), &keyed)) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(S_OK, KsCollectionToObjectArrays(nullptr, section.Get(), keyed.Get(), kAll, -1, arrays))
      << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ((std::vector<std::u16string>{u"Sheet.Title", u"Sheet.Picture"}), Texts(arrays));
  EXPECT_EQ((std::vector<LONG>{1, 10}), arrays.types);
  ASSERT_EQ(2u, arrays.objects.size());
  EXPECT_TRUE(arrays.objects[0] && arrays.objects[1]);
}

}  // namespace
