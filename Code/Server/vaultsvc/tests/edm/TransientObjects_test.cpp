// The transient objects' common ground and the transient views of a search query: a new object's ID and names,
// the property bag (missing names, replacement, case, refused object values), the reference view's settings and
// reference type, the views as parts of their query (interfaces and lifetime), and the presentations view reset
// to its defaults against the reference types of a real vault (part-of types only, once each).
#include "QueryAs.h"
#include "transient/CNonPersistPropFilter.h"
#include "transient/CNonPersistSearchQuery.h"
#include "DocRefTestModel.h"
#include "edm/KsEdmCodes.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <vaultsvc/KsSearch.h>
#include <vaultsvc/KsTransient.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using V = std::vector<std::u16string>;

class TransientObjectsTest : public DocRefModelTest {
 protected:
  void TearDown() override {
    query_.Reset();
    DocRefModelTest::TearDown();
  }
  ComPtr<IKSNonPersist> NewFilter(IUnknown* section, const char16_t* name = nullptr) {
    ComPtr<IUnknown> made;
    EXPECT_EQ(S_OK, edm::CNonPersistPropFilter::CreateInstanceDirect(error_, section, nullptr, name, &made));
    return As<IKSNonPersist>(made.Get(), IID_IKSNonPersist);
  }
  ComPtr<IKSSearchQuery> NewQuery() {
    ComPtr<IUnknown> made;
    EXPECT_EQ(S_OK, edm::CNonPersistSearchQuery::CreateInstanceDirect(error_, section_.Get(), nullptr, &made));
    return As<IKSSearchQuery>(made.Get(), IID_IKSSearchQuery);
  }
  template <class T>
  ComPtr<T> View(REFIID iid) {
    if (!query_) query_ = NewQuery();
    return As<T>(query_.Get(), iid);
  }
  static std::u16string Text(const BStr& text) { return std::u16string(text.View()); }
  using DocRefModelTest::Text;

  CKSError error_;
  ComPtr<IKSSearchQuery> query_;
};

TEST_F(TransientObjectsTest, ANewObjectIsNamedAfterItsNewId) {
  ComPtr<IKSNonPersist> object = NewFilter(section_.Get());
  ASSERT_TRUE(object);
  BStr id, name, display;
  ASSERT_EQ(S_OK, object->get_ID(&id));
  ASSERT_EQ(38u, id.View().size());
  EXPECT_EQ(u'{', id.View().front());
  EXPECT_EQ(u'}', id.View().back());
  ASSERT_EQ(S_OK, object->get_Name(&name));
  const std::u16string idText = Text(id);
  EXPECT_EQ(u"Object_" + idText, Text(name));
  EXPECT_EQ(S_OK, object->get_DisplayName(&display));
  EXPECT_EQ(nullptr, display.Get());
  // Every object has an ID of its own.
  BStr other;
  ASSERT_EQ(S_OK, NewFilter(section_.Get())->get_ID(&other));
  EXPECT_NE(idText, Text(other));
  // Without a section there is neither ID nor internal name.
  ComPtr<IKSNonPersist> loose = NewFilter(nullptr);
  ASSERT_EQ(S_OK, loose->get_ID(&id));
  EXPECT_EQ(nullptr, id.Get());
  ASSERT_EQ(S_OK, loose->get_Name(&name));
  EXPECT_EQ(nullptr, name.Get());
  EXPECT_EQ(E_POINTER, loose->get_ID(nullptr));
  EXPECT_EQ(E_POINTER, loose->get_DisplayName(nullptr));
  // A display name is kept as given; the internal name is not touched by it.
  ASSERT_EQ(S_OK, object->put_DisplayName(BStr(u"Shown")));
  ASSERT_EQ(S_OK, object->get_DisplayName(&display));
  EXPECT_EQ(u"Shown", Text(display));
  ASSERT_EQ(S_OK, object->get_Name(&name));
  EXPECT_EQ(u"Object_" + idText, Text(name));
}

TEST_F(TransientObjectsTest, ThePropertyBagKeepsOneValuePerExactName) {
  ComPtr<IKSNonPersist> object = NewFilter(section_.Get());
  VariantValue read;
  EXPECT_EQ(S_FALSE, object->GetPropertyValue(BStr(u"Set.Value"), read.Ptr()));
  EXPECT_EQ(VT_NULL, read.Type());
  VariantValue first(LONG(1)), second(u"two"), upper(LONG(3));
  ASSERT_EQ(S_OK, object->PutPropertyValue(BStr(u"Set.Value"), first.Ptr()));
  ASSERT_EQ(S_OK, object->PutPropertyValue(BStr(u"Set.Value"), second.Ptr()));
  ASSERT_EQ(S_OK, object->PutPropertyValue(BStr(u"SET.VALUE"), upper.Ptr()));
  ASSERT_EQ(S_OK, object->GetPropertyValue(BStr(u"Set.Value"), read.Ptr()));
  ASSERT_EQ(VT_BSTR, read.Type());
  EXPECT_EQ(u"two", std::u16string(read.Get().bstrVal));
  ASSERT_EQ(S_OK, object->GetPropertyValue(BStr(u"SET.VALUE"), read.Ptr()));
  EXPECT_EQ(VT_I4, read.Type());
  // Objects are never kept alive by the bag.
  VariantValue objectValue;
  objectValue.Ptr()->vt = VT_DISPATCH;
  objectValue.Ptr()->pdispVal = NewFilter(section_.Get()).Detach();
  EXPECT_EQ(E_INVALIDARG, object->PutPropertyValue(BStr(u"Other"), objectValue.Ptr()));
  EXPECT_EQ(S_FALSE, object->GetPropertyValue(BStr(u"Other"), read.Ptr()));
  EXPECT_EQ(E_POINTER, object->PutPropertyValue(BStr(u"Other"), nullptr));
  EXPECT_EQ(E_POINTER, object->GetPropertyValue(BStr(u"Other"), nullptr));
  // Two objects never share their values.
  EXPECT_EQ(S_FALSE, NewFilter(section_.Get())->GetPropertyValue(BStr(u"Set.Value"), read.Ptr()));
}

TEST_F(TransientObjectsTest, TheReferenceViewKeepsItsSettingsAndType) {
  ComPtr<IKSDocRefView> view = View<IKSDocRefView>(IID_IKSDocRefView);
  ASSERT_TRUE(view);
  struct Case {
    LONG value;
    HRESULT hr;
  } cases[] = {{0, S_OK}, {2, S_OK}, {1, S_OK}, {3, E_INVALIDARG}, {-1, E_INVALIDARG}};
  LONG read = -5;
  ASSERT_EQ(S_OK, view->get_IncludeReferenced(&read));
  EXPECT_EQ(0, read);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.hr, view->put_IncludeReferenced(c.value));
    EXPECT_EQ(c.hr, view->put_DocRefDirection(c.value));
  }
  ASSERT_EQ(S_OK, view->get_IncludeReferenced(&read));
  EXPECT_EQ(1, read);  // the refused values left the last one kept
  ASSERT_EQ(S_OK, view->get_DocRefDirection(&read));
  EXPECT_EQ(1, read);
  EXPECT_EQ(E_INVALIDARG, view->get_DocRefDirection(nullptr));

  ComPtr<IDispatch> type;
  EXPECT_EQ(KSEDM_E_NODOCREFTYPEASSOCIATED, view->get_DocRefType(&type));
  ComPtr<IKSDocRefType5> uses = Type(u"Uses");
  ASSERT_EQ(S_OK, view->put_DocRefType(uses.Get()));
  ASSERT_EQ(S_OK, view->get_DocRefType(&type));
  EXPECT_EQ(As<IUnknown>(uses.Get(), IID_IUnknown).Get(), As<IUnknown>(type.Get(), IID_IUnknown).Get());
  ASSERT_EQ(S_OK, view->put_DocRefType(nullptr));
  type.Reset();
  EXPECT_EQ(KSEDM_E_NODOCREFTYPEASSOCIATED, view->get_DocRefType(&type));
  EXPECT_EQ(E_INVALIDARG, view->get_DocRefType(nullptr));
}

TEST_F(TransientObjectsTest, TheViewsArePartsOfTheirQuery) {
  ComPtr<IKSDocPresentationsView> presentations = View<IKSDocPresentationsView>(IID_IKSDocPresentationsView);
  ASSERT_TRUE(presentations);
  // What a view does not answer, its query does: the query's own interfaces and the other view.
  ComPtr<IKSSearchQuery> back = As<IKSSearchQuery>(presentations.Get(), IID_IKSSearchQuery);
  EXPECT_EQ(query_.Get(), back.Get());
  EXPECT_TRUE(As<IKSNonPersist>(presentations.Get(), IID_IKSNonPersist));
  ComPtr<IKSDocRefView> references = As<IKSDocRefView>(presentations.Get(), IID_IKSDocRefView);
  ASSERT_TRUE(references);
  EXPECT_EQ(references.Get(), As<IKSDocRefView>(query_.Get(), IID_IKSDocRefView).Get());
  // A view handed out keeps its query alive.
  back.Reset();
  query_.Reset();
  ASSERT_EQ(S_OK, references->put_IncludeReferenced(2));
  ASSERT_EQ(S_OK, presentations->put_IncludePresentations(VARIANT_TRUE));
  VARIANT_BOOL include = VARIANT_FALSE;
  ASSERT_EQ(S_OK, presentations->get_IncludePresentations(&include));
  EXPECT_EQ(VARIANT_TRUE, include);
  ComPtr<IKSSearchQuery> still = As<IKSSearchQuery>(references.Get(), IID_IKSSearchQuery);
  ASSERT_TRUE(still);
  BStr pattern;
  EXPECT_EQ(S_FALSE, still->get_Wildcard(&pattern));
}

TEST_F(TransientObjectsTest, ThePresentationsViewIsResetToThePartOfTypesOnce) {
  ComPtr<IKSDocRefType5> part = Type(u"PartOf", 1), uses = Type(u"Uses"), alsoPart = Type(u"Assembly", 1);
  ComPtr<IKSDocPresentationsView> view = View<IKSDocPresentationsView>(IID_IKSDocPresentationsView);
  BStr filter;
  EXPECT_EQ(S_FALSE, view->get_DocFileExtMatchFilter(&filter));
  EXPECT_EQ(u"", Text(filter));
  // A presentation filter holding the document extensions is set back to the drawings'.
  ASSERT_EQ(S_OK, view->put_PresentationFileExtMatchFilter(BStr(u".IAM|.IPT|.IPN|.SLDASM|.ASM|.SLDPRT|.PRT")));
  ComPtr<IDispatch> types;
  ASSERT_EQ(S_OK, view->get_DocRefTypes(&types));
  ComPtr<IKSTableViewCollection> collection = As<IKSTableViewCollection>(types.Get(), IID_IKSTableViewCollection);
  VariantValue missing;
  missing.Ptr()->vt = VT_ERROR;
  missing.Ptr()->scode = DISP_E_PARAMNOTFOUND;
  for (IKSDocRefType5* type : {uses.Get(), part.Get()}) {
    ASSERT_EQ(S_OK, collection->Add(AsVariant(type).Get(), missing.Get(), missing.Get(), missing.Get()));
  }

  ASSERT_EQ(S_OK, view->SetDefaults()) << Text();
  ASSERT_EQ(S_OK, view->get_DocFileExtMatchFilter(&filter));
  EXPECT_EQ(u".IAM|.IPT|.IPN|.SLDASM|.ASM|.SLDPRT|.PRT", Text(filter));
  ASSERT_EQ(S_OK, view->get_PresentationFileExtMatchFilter(&filter));
  EXPECT_EQ(u".DWG|.IDW|.IPN|.SLDDRW|.DRW", Text(filter));
  EXPECT_EQ((V{u"PartOf", u"Assembly"}), Names(types.Get()));
  // A second reset adds nothing that is held already.
  ASSERT_EQ(S_OK, view->SetDefaults()) << Text();
  EXPECT_EQ((V{u"PartOf", u"Assembly"}), Names(types.Get()));
  VARIANT_BOOL include = VARIANT_TRUE;
  ASSERT_EQ(S_OK, view->get_IncludePresentations(&include));
  EXPECT_EQ(VARIANT_FALSE, include);  // not touched by the reset

  // An item that is no object the reset can read stops it.
  ComPtr<IUnknown> enumerator;
  ASSERT_EQ(S_OK, collection->get__NewEnum(&enumerator));
  VariantValue stranger;
  stranger.Ptr()->vt = VT_UNKNOWN;
  stranger.Ptr()->punkVal = enumerator.Detach();
  ASSERT_EQ(S_OK, collection->Add(stranger.Get(), missing.Get(), missing.Get(), missing.Get()));
  EXPECT_EQ(E_UNEXPECTED, view->SetDefaults());
}

}  // namespace
