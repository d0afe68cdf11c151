// The environment's table views over a vault with the document model's schema: its privileges, the templates of
// all or of listed document types (and the lists it refuses), the definitions of every property set and the typed
// ones of the vault's own sets, and the field-path levels an object is mapped to.
#include "EnvironmentModelTest.h"

#include <Com/OleAuto.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsDocumentType.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace {

using EnvironmentTableViews = EnvironmentModelTest;

LONG CountOf(IDispatch* view) {
  ComPtr<IKSTableViewCollectionBase> rows = As<IKSTableViewCollectionBase>(view, IID_IKSTableViewCollectionBase);
  LONG count = -1;
  if (rows) {
    EXPECT_EQ(S_OK, rows->get_Count(&count));
  }
  return count;
}

// A VT_ARRAY | VT_BSTR of the texts; the caller clears it.
VARIANT Texts(std::initializer_list<std::u16string> texts) {
  VARIANT list;
  VariantInit(&list);
  list.vt = VT_ARRAY | VT_BSTR;
  list.parray = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
  LONG index = 0;
  for (const std::u16string& text : texts) {
    BStr value(text.c_str());
    SafeArrayPutElement(list.parray, &index, value.Get());
    ++index;
  }
  return list;
}

TEST_F(EnvironmentTableViews, PrivilegesListWhatDocumentTypesCanGrant) {
  ComPtr<IDispatch> view;
  ASSERT_EQ(S_OK, environment_->get_PrivilegesTableView(&view)) << Text();
  EXPECT_EQ(14, CountOf(view.Get()));  // the registration's set; the environment holds none itself yet
  EXPECT_EQ(E_POINTER, environment_->get_PrivilegesTableView(nullptr));
}

TEST_F(EnvironmentTableViews, TemplatesOfAllOrOfTheListedTypes) {
  for (const char16_t* name : {u"Drawing", u"Sketch"}) {
    ComPtr<IDispatch> made;
    ASSERT_EQ(S_OK, environment_->NewDocumentType(BStr(name), &made)) << Text();
    if (std::u16string(name) == u"Drawing") {
      ComPtr<IDispatch> letter;
      ASSERT_EQ(S_OK, As<IKSDocumentType15>(made.Get(), IID_IKSDocumentType15)
                          ->NewDocumentTemplate(BStr(u"Letter"), &letter)) << Text();
    }
  }
  ASSERT_NO_FATAL_FAILURE(EndSection(true));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  BStr drawing, sketch;
  ASSERT_EQ(S_OK, Child(root_.Get(), kKsDocumentTypesLink, u"Drawing")->GetIDText(&drawing));
  ASSERT_EQ(S_OK, Child(root_.Get(), kKsDocumentTypesLink, u"Sketch")->GetIDText(&sketch));

  VARIANT missing;
  VariantInit(&missing);
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  ComPtr<IDispatch> view;
  ASSERT_EQ(S_OK, environment_->get_DocumentTemplatesTableView(missing, &view)) << Text();
  EXPECT_EQ(1, CountOf(view.Get()));
  const struct {
    std::initializer_list<std::u16string> types;
    LONG templates;
  } lists[] = {{{std::u16string(drawing.View())}, 1}, {{std::u16string(sketch.View())}, 0}};
  for (const auto& c : lists) {
    VARIANT list = Texts(c.types);
    view.Reset();
    ASSERT_EQ(S_OK, environment_->get_DocumentTemplatesTableView(list, &view)) << Text();
    EXPECT_EQ(c.templates, CountOf(view.Get()));
    VariantClear(&list);
  }
  VARIANT empty = Texts({});
  EXPECT_EQ(E_INVALIDARG, environment_->get_DocumentTemplatesTableView(empty, &view));
  VariantClear(&empty);
  EXPECT_EQ(E_INVALIDARG, environment_->get_DocumentTemplatesTableView(VariantValue(drawing.Get()).Get(), &view));
}

// The IDs of the view's rows.
std::vector<GUID> RowIds(IDispatch* view) {
  std::vector<GUID> ids;
  ComPtr<IKSTableView2> rows = As<IKSTableView2>(view, IID_IKSTableView2);
  LONG count = 0;
  if (!rows || rows->get_RowCount(&count) != S_OK) return ids;
  for (LONG row = 0; row < count; ++row) {
    GUID id{};
    EXPECT_EQ(S_OK, rows->GetRowId(row, &id));
    ids.push_back(id);
  }
  return ids;
}

// The items of an automation collection as iid.
template <class T>
std::vector<ComPtr<T>> Items(IDispatch* view, REFIID iid) {
  std::vector<ComPtr<T>> items;
  ComPtr<IKSTableViewCollectionBase> collection = As<IKSTableViewCollectionBase>(view, IID_IKSTableViewCollectionBase);
  LONG count = 0;
  if (!collection || collection->get_Count(&count) != S_OK) return items;
  for (LONG i = 0; i < count; ++i) {
    VariantValue item;
    EXPECT_EQ(S_OK, collection->Item(VariantValue(i).Get(), item.Ptr()));
    items.push_back(As<T>(item.Get().vt == VT_DISPATCH ? item.Get().pdispVal : nullptr, iid));
  }
  return items;
}

// The text definitions of effectivity 2 of the vault's property sets: of the schema's nine built-in sets and of
// the others.
std::pair<size_t, size_t> TypedDefinitions(IKSMetaStore* metaStore) {
  static const std::u16string kBuiltIn[] = {
      u"CommonPropertySet",         u"KSFSObjectPropertySet",         u"KSVersionablePropertySet",
      u"KSDocumentWorkFlowPropertySet", u"KSDocumentPropertySet",    u"KSViewerPropertySet",
      u"KSRetentionControlPropertySet", u"ICProjectCopyPropertySet", u"TWRenditionPropertySet"};
  size_t builtIn = 0, own = 0;
  ComPtr<IDispatch> sets;
  EXPECT_EQ(S_OK, metaStore->get_PropertySets(&sets));
  for (const ComPtr<IKSPropertySet>& set : Items<IKSPropertySet>(sets.Get(), IID_IKSPropertySet)) {
    BStr name;
    ComPtr<IDispatch> definitions;
    EXPECT_EQ(S_OK, set->get_InternalName(&name));
    EXPECT_EQ(S_OK, set->get_PropertyDefs(&definitions));
    const bool isBuiltIn = std::find(std::begin(kBuiltIn), std::end(kBuiltIn), name.View()) != std::end(kBuiltIn);
    for (const ComPtr<DKSPropertyDef>& definition : Items<DKSPropertyDef>(definitions.Get(), IID_DKSPropertyDef)) {
      LONG type = 0, effectivity = 0;
      EXPECT_EQ(S_OK, definition->get_Type(&type));
      EXPECT_EQ(S_OK, definition->get_EffectivityTypes(&effectivity));
      if (type == 1 && effectivity == 2) ++(isBuiltIn ? builtIn : own);
    }
  }
  return {builtIn, own};
}

// Every property set's definitions are listed; the typed view keeps the texts of effectivity 2 of the vault's own
// sets, not those of the sets the schema brings.
TEST_F(EnvironmentTableViews, DefinitionsOfEverySetAndTheTypedOnesOfTheVaultsOwn) {
  ComPtr<IDispatch> all;
  ASSERT_EQ(S_OK, environment_->get_PropertySetPropertyDefsTableView(&all)) << Text();
  const LONG allBefore = CountOf(all.Get());
  EXPECT_GT(allBefore, 0);

  ComPtr<IDispatch> made;
  ASSERT_EQ(S_OK, environment_->NewPropertySet(BStr(u"Plant"), &made)) << Text();
  ComPtr<IKSPropertySet2> plant = As<IKSPropertySet2>(made.Get(), IID_IKSPropertySet2);
  ASSERT_TRUE(plant);
  // name, effectivity, type: only the first is a typed definition
  const struct {
    const char16_t* name;
    LONG effectivity;
    LONG type;
  } definitions[] = {{u"Tag", 2, 1}, {u"Weight", 2, 3}, {u"Note", 1, 1}};
  GUID tag{};
  for (const auto& d : definitions) {
    ComPtr<DKSPropertyDef2> definition;
    ASSERT_EQ(S_OK, plant->CreatePropertyDefOfType(BStr(d.name), d.effectivity, d.type, &definition)) << Text();
    if (d.name == std::u16string(u"Tag")) {
      ASSERT_EQ(S_OK, PersistentOf(definition.Get())->GetID(&tag)) << Text();
    }
  }
  all.Reset();
  ASSERT_EQ(S_OK, environment_->get_PropertySetPropertyDefsTableView(&all)) << Text();
  EXPECT_EQ(allBefore + 3, CountOf(all.Get()));

  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
  const auto [builtIn, own] = TypedDefinitions(metaStore.Get());
  EXPECT_GT(builtIn, 0u);  // what the view must leave out
  ComPtr<IDispatch> typed;
  ASSERT_EQ(S_OK, environment_->get_TypedPropertyDefsTableView(&typed)) << Text();
  const std::vector<GUID> typedIds = RowIds(typed.Get());
  EXPECT_EQ(own, typedIds.size());
  EXPECT_NE(typedIds.end(), std::find(typedIds.begin(), typedIds.end(), tag));
}

TEST_F(EnvironmentTableViews, AnObjectMappedToNoLevelHasAnEmptyLevelView) {
  ComPtr<IDispatch> view;
  ComPtr<IDispatch> folder = As<IDispatch>(rootFolder_.Get(), IID_IDispatch);
  ASSERT_TRUE(folder);
  ASSERT_EQ(S_OK, environment_->get_FieldPathLevelTableView(folder.Get(), &view)) << Text();
  EXPECT_EQ(0, CountOf(view.Get()));
  EXPECT_EQ(E_INVALIDARG, environment_->get_FieldPathLevelTableView(nullptr, &view));
}

}  // namespace
