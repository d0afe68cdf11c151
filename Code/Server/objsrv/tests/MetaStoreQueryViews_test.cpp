// The schema's views made from object queries over the real section and engine: every property definition of
// the vault, and the user-interface extensions of one type ID, of the vault (meta store) and of one class.
#include "KsModelIds.h"
#include "SectionTestSupport.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

#include <functional>
#include <set>
#include <string>

namespace {

using IdSet = std::set<std::u16string>;

template <typename T>
ComPtr<T> Ask(IUnknown* object, REFIID iid) {
  ComPtr<T> asked;
  EXPECT_EQ(S_OK, object->QueryInterface(iid, reinterpret_cast<void**>(&asked)));
  return asked;
}

ComPtr<IKSObject> PersistentObjectOf(IUnknown* wrapper) {
  ComPtr<IUnknown> object;
  EXPECT_EQ(S_OK, Ask<IPersistKSObject>(wrapper, IID_IPersistKSObject)->GetPersistentObject(&object));
  return object ? Ask<IKSObject>(object.Get(), IID_IKSObject) : ComPtr<IKSObject>();
}

std::u16string IdOf(IUnknown* wrapper) {
  BStr text;
  ComPtr<IKSObject> object = PersistentObjectOf(wrapper);
  if (object) {
    EXPECT_EQ(S_OK, object->GetIDText(&text));
  }
  return std::u16string(text.View());
}

// The object IDs of a view's rows; the view is handed out as its ordered read-only collection.
IdSet RowIds(IDispatch* view) {
  IdSet ids;
  ComPtr<IKSTableViewROCollection> rows = Ask<IKSTableViewROCollection>(view, IID_IKSTableViewROCollection);
  ComPtr<IKSTableView> table = Ask<IKSTableView>(view, IID_IKSTableView);
  if (!rows || !table) return ids;
  LONG count = -1;
  EXPECT_EQ(S_OK, rows->get_Count(&count));
  for (LONG row = 0; row < count; ++row) {
    BStr text;
    EXPECT_EQ(S_OK, table->GetRowIdText(row, &text));
    ids.insert(std::u16string(text.View()));
  }
  EXPECT_EQ(static_cast<size_t>(count), ids.size()) << "a row appears twice";
  return ids;
}

class MetaStoreQueryViewsTest : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(S_OK, OpenSection(section_)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore_)) << WideToUtf8(KsTestThreadErrorText());
    metaStore3_ = Ask<IKSMetaStore3>(metaStore_.Get(), IID_IKSMetaStore3);
  }
  void TearDown() override {
    metaStore3_.Reset();
    metaStore_.Reset();
    section_.Reset();
    SectionTest::TearDown();
  }
  using Add = HRESULT (IKSMetaStore3::*)(BSTR, IDispatch**);
  // A new extension of that kind with that type ID, as its IDispatch.
  ComPtr<IDispatch> AddExtension(Add add, const char16_t* progId, const char16_t* typeId) {
    ComPtr<IDispatch> made;
    EXPECT_EQ(S_OK, (metaStore3_.Get()->*add)(BStr(progId), &made)) << WideToUtf8(KsTestThreadErrorText());
    if (!made) return made;
    EXPECT_EQ(S_OK, Ask<IKSComRef>(made.Get(), IID_IKSComRef)->put_TypeID(BStr(typeId)));
    return made;
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSMetaStore> metaStore_;
  ComPtr<IKSMetaStore3> metaStore3_;
};

TEST_F(MetaStoreQueryViewsTest, PropertyDefinitionsViewListsEveryDefinitionOfTheVault) {
  ComPtr<IDispatch> before;
  ASSERT_EQ(S_OK, metaStore_->get_PropertyDefs(&before)) << WideToUtf8(KsTestThreadErrorText());
  const IdSet bootstrap = RowIds(before.Get());
  // The vault's own schema already has definitions.
  EXPECT_FALSE(bootstrap.empty());

  ComPtr<IKSPropertySet> preview, layout;
  ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"Preview"), &preview)) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"Layout"), &layout)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<DKSPropertyDef2> width, height, margin;
  ASSERT_EQ(S_OK, preview->CreatePropertyDef(BStr(u"Width"), 1, &width)) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(S_OK, preview->CreatePropertyDef(BStr(u"Height"), 1, &height));
  ASSERT_EQ(S_OK, layout->CreatePropertyDef(BStr(u"Margin"), 1, &margin));
  ASSERT_EQ(S_OK, section_->Commit());

  ComPtr<IDispatch> after;
  ASSERT_EQ(S_OK, metaStore_->get_PropertyDefs(&after)) << WideToUtf8(KsTestThreadErrorText());
  IdSet expected = bootstrap;
  for (IUnknown* definition : {static_cast<IUnknown*>(width.Get()), static_cast<IUnknown*>(height.Get()),
                               static_cast<IUnknown*>(margin.Get())}) {
    expected.insert(IdOf(definition));
  }
  // Exactly the definitions of every set: the sets themselves are not rows.
  EXPECT_EQ(expected, RowIds(after.Get()));
  EXPECT_EQ(0u, RowIds(after.Get()).count(IdOf(preview.Get())));
  // Columns are the values of the definitions' property set.
  LONG columns = 0;
  EXPECT_EQ(S_OK, Ask<IKSTableView>(after.Get(), IID_IKSTableView)->get_ColumnCount(&columns));
  EXPECT_GT(columns, 0);
}

TEST_F(MetaStoreQueryViewsTest, UIExtensionsOfATypeAreThoseWhoseTypeIdMatches) {
  ComPtr<IDispatch> viewerA = AddExtension(&IKSMetaStore3::AddUIExtension, u"Vendor.ViewerA", u"Viewer");
  ComPtr<IDispatch> editor = AddExtension(&IKSMetaStore3::AddUIExtension, u"Vendor.Editor", u"Editor");
  ComPtr<IDispatch> viewerB = AddExtension(&IKSMetaStore3::AddUIExtension, u"Vendor.ViewerB", u"Viewer");
  // A logic extension of the same type ID is not a user-interface extension.
  ComPtr<IDispatch> logic = AddExtension(&IKSMetaStore3::AddLogicExtension, u"Vendor.Logic", u"Viewer");
  ASSERT_TRUE(viewerA && editor && viewerB && logic);
  ComPtr<IKSClass> document;
  ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"Drawing"), &document)) << WideToUtf8(KsTestThreadErrorText());
  // The class uses one viewer and the editor only.
  for (IDispatch* used : {viewerA.Get(), editor.Get()}) {
    ASSERT_EQ(S_OK, PersistentObjectOf(document.Get())->AddRelation(nullptr, PersistentObjectOf(used).Get(),
                                                                     kKsClassUIExtensionLink, 0));
  }
  ASSERT_EQ(S_OK, section_->Commit());

  struct Case {
    const char16_t* typeId;
    IdSet ofVault;
    IdSet ofClass;
  };
  const Case cases[] = {
      {u"Viewer", {IdOf(viewerA.Get()), IdOf(viewerB.Get())}, {IdOf(viewerA.Get())}},
      {u"Editor", {IdOf(editor.Get())}, {IdOf(editor.Get())}},
      // Equality, not a prefix or a pattern; the type ID is a value, never part of the selection's text.
      {u"View", {}, {}},
      {u"Viewer' OR '1'='1", {}, {}},
      {u"", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.typeId));
    ComPtr<IDispatch> ofVault, ofClass;
    ASSERT_EQ(S_OK, metaStore_->GetUIExtensionsOfType(BStr(c.typeId), &ofVault))
        << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ(c.ofVault, RowIds(ofVault.Get()));
    ASSERT_EQ(S_OK, document->GetUIExtensionsOfType(BStr(c.typeId), &ofClass))
        << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ(c.ofClass, RowIds(ofClass.Get()));
  }
}

TEST_F(MetaStoreQueryViewsTest, MissingArgumentsAreRefused) {
  ComPtr<IKSClass> document;
  ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"Drawing"), &document)) << WideToUtf8(KsTestThreadErrorText());
  BStr typeId(u"Viewer");
  IDispatch* view = reinterpret_cast<IDispatch*>(0x1);
  struct Case {
    const char* name;
    std::function<HRESULT()> call;
    bool clearsOut;
  };
  const Case cases[] = {
      {"vault: no type ID", [&] { return metaStore_->GetUIExtensionsOfType(nullptr, &view); }, true},
      {"vault: no out pointer", [&] { return metaStore_->GetUIExtensionsOfType(typeId, nullptr); }, false},
      {"class: no type ID", [&] { return document->GetUIExtensionsOfType(nullptr, &view); }, true},
      {"class: no out pointer", [&] { return document->GetUIExtensionsOfType(typeId, nullptr); }, false},
      {"definitions: no out pointer", [&] { return metaStore_->get_PropertyDefs(nullptr); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(E_INVALIDARG, c.call());
    if (c.clearsOut) {
      EXPECT_EQ(nullptr, view);
    }
  }
}

}  // namespace
