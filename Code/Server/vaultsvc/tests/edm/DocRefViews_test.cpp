// The reference and presentations views of a stored query: their settings, and the documents they add to a query
// (referenced or referencing documents, one step or all; the presentations of models over part-of references).
#include "reference/CKSDocPresentationsView.h"
#include "reference/CKSDocRefView.h"
#include "DocRefTestModel.h"

#include <Engine/EngineQuery.h>

#include <algorithm>

namespace {

using edm::CKSDocPresentationsView;
using edm::CKSDocRefView;
using V = std::vector<std::u16string>;

class DocRefViews : public DocRefModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocRefModelTest::SetUp());
    owner_ = NewObject(u"KSStoredSearchQuery", u"Query");
    ASSERT_TRUE(owner_);
  }
  void TearDown() override {
    owner_.Reset();
    DocRefModelTest::TearDown();
  }
  ComPtr<CKSDocRefView> RefView() {
    ComPtr<IKSDocRefView> view;
    EXPECT_EQ(S_OK, CKSDocRefView::Create(nullptr, section_.Get(), owner_.Get(), &view)) << Text();
    return ComPtr<CKSDocRefView>(static_cast<CKSDocRefView*>(view.Get()));
  }
  ComPtr<CKSDocPresentationsView> PresentationsView() {
    ComPtr<IKSDocPresentationsView> view;
    EXPECT_EQ(S_OK, CKSDocPresentationsView::Create(nullptr, section_.Get(), owner_.Get(), &view)) << Text();
    return ComPtr<CKSDocPresentationsView>(static_cast<CKSDocPresentationsView*>(view.Get()));
  }
  ComPtr<IKSObjectQuery> QueryOf(IKSDocument* document) {
    ComPtr<IPersistKSObject> persist;
    EXPECT_EQ(S_OK, document->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    ComPtr<IUnknown> bound;
    EXPECT_EQ(S_OK, persist->GetPersistentObject(&bound));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, bound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object)));
    ComPtr<IKSObjectQuery> query;
    EXPECT_EQ(S_OK, object->GetParentsQuery(&query)) << Text();
    return query;
  }
  // The display names of a query's objects, sorted.
  V NamesOf(IKSObjectQuery* query) {
    V names;
    ComPtr<IKSEngineQuery> engine;
    EXPECT_EQ(S_OK, query->get_EngineQuery(&engine));
    ULONG count = 0;
    if (engine) { EXPECT_EQ(S_OK, engine->Count(&count)); }
    for (ULONG i = 0; i < count; ++i) {
      GUID id{};
      EXPECT_EQ(S_OK, engine->GetAt(i, &id));
      ComPtr<IKSObject> object;
      EXPECT_EQ(S_OK, section_->OpenObject(id, &object)) << Text();
      names.push_back(object ? DisplayName(object.Get()) : u"?");
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  ComPtr<IKSObject> owner_;
};

TEST_F(DocRefViews, AReferenceViewKeepsItsSettings) {
  ComPtr<CKSDocRefView> view = RefView();
  LONG value = -1;
  EXPECT_EQ(S_OK, view->get_IncludeReferenced(&value));
  EXPECT_EQ(0, value);
  EXPECT_EQ(E_INVALIDARG, view->put_IncludeReferenced(3));
  EXPECT_EQ(E_INVALIDARG, view->put_DocRefDirection(-1));
  EXPECT_EQ(S_OK, view->put_DocRefDirection(2));
  EXPECT_EQ(S_OK, view->get_DocRefDirection(&value));
  EXPECT_EQ(2, value);
  ComPtr<IDispatch> type;
  EXPECT_EQ(KSEDM_E_NODOCREFTYPEASSOCIATED, view->get_DocRefType(&type));
  ComPtr<IKSDocRefType5> uses = Type(u"Uses");
  ASSERT_EQ(S_OK, view->put_DocRefType(uses.Get())) << Text();
  ASSERT_EQ(S_OK, view->get_DocRefType(&type)) << Text();
  ComPtr<IKSDocRefType> typed;
  ASSERT_EQ(S_OK, type->QueryInterface(IID_IKSDocRefType, reinterpret_cast<void**>(&typed)));
  BStr name;
  EXPECT_EQ(S_OK, typed->get_Name(&name));
  EXPECT_EQ(u"Uses", Str(name));
  ASSERT_EQ(S_OK, view->put_DocRefType(nullptr)) << Text();
  type.Reset();
  EXPECT_EQ(KSEDM_E_NODOCREFTYPEASSOCIATED, view->get_DocRefType(&type));
  ComPtr<IKSDocRefView> unbound;
  unbound.Attach(new CKSDocRefView(nullptr));
  EXPECT_EQ(KSEDM_E_DOCREFVIEWNOTINITIALIZED, unbound->get_IncludeReferenced(&value));
}

TEST_F(DocRefViews, AReferenceViewAddsReferencedAndReferencingDocuments) {
  ComPtr<IKSDocRefType5> uses = Type(u"Uses"), shows = Type(u"Shows");
  ComPtr<IKSDocument> a = Doc(u"A"), b = Doc(u"B"), c = Doc(u"C"), x = Doc(u"X");
  ASSERT_EQ(S_OK, Link(a.Get(), b.Get(), uses.Get())) << Text();
  ASSERT_EQ(S_OK, Link(b.Get(), c.Get(), uses.Get())) << Text();
  ASSERT_EQ(S_OK, Link(x.Get(), a.Get(), uses.Get())) << Text();
  ComPtr<CKSDocRefView> view = RefView();
  const struct {
    LONG include;
    LONG direction;
    IKSDocRefType5* type;
    V expected;
  } cases[] = {{0, 2, nullptr, {u"A"}},
               {1, 0, nullptr, {u"A", u"B"}},
               {1, 1, nullptr, {u"A", u"X"}},
               {1, 2, nullptr, {u"A", u"B", u"X"}},
               {2, 0, nullptr, {u"A", u"B", u"C"}},
               {2, 0, uses.Get(), {u"A", u"B", u"C"}},
               {2, 2, shows.Get(), {u"A"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.include) + " " + std::to_string(c.direction));
    ASSERT_EQ(S_OK, view->put_IncludeReferenced(c.include));
    ASSERT_EQ(S_OK, view->put_DocRefDirection(c.direction));
    ASSERT_EQ(S_OK, view->put_DocRefType(c.type)) << Text();
    ComPtr<IKSObjectQuery> widened;
    ASSERT_EQ(S_OK, view->ApplyToQuery(QueryOf(a.Get()).Get(), &widened)) << Text();
    EXPECT_EQ(c.expected, NamesOf(widened.Get()));
  }
}

// Drawings present models over part-of references: a model's query gains its drawings, not its other referrers.
TEST_F(DocRefViews, APresentationsViewAddsTheDrawingsOfModels) {
  ComPtr<IKSDocRefType5> part = Type(u"PartOf", 1), uses = Type(u"Uses");
  ComPtr<IKSDocument> model = Doc(u"M.ipt"), drawing = Doc(u"D.dwg"), note = Doc(u"T.txt"), other = Doc(u"N.dwg");
  ASSERT_EQ(S_OK, Link(drawing.Get(), model.Get(), part.Get())) << Text();
  ASSERT_EQ(S_OK, Link(note.Get(), model.Get(), part.Get())) << Text();
  ASSERT_EQ(S_OK, Link(other.Get(), model.Get(), uses.Get())) << Text();
  ComPtr<CKSDocPresentationsView> view = PresentationsView();
  ASSERT_EQ(S_OK, view->SetDefaults()) << Text();
  ComPtr<IDispatch> types;
  ASSERT_EQ(S_OK, view->get_DocRefTypes(&types)) << Text();
  EXPECT_EQ((V{u"PartOf"}), Names(types.Get()));
  ComPtr<IKSObjectQuery> widened;
  ASSERT_EQ(S_OK, view->ApplyToQuery(QueryOf(model.Get()).Get(), 0, &widened)) << Text();
  EXPECT_EQ((V{u"M.ipt"}), NamesOf(widened.Get()));  // not switched on
  ASSERT_EQ(S_OK, view->put_IncludePresentations(VARIANT_TRUE));
  widened.Reset();
  ASSERT_EQ(S_OK, view->ApplyToQuery(QueryOf(model.Get()).Get(), 0, &widened)) << Text();
  EXPECT_EQ((V{u"D.dwg", u"M.ipt"}), NamesOf(widened.Get()));
  // An empty filter restricts nothing; a filter of separators only is refused.
  ASSERT_EQ(S_OK, view->put_PresentationFileExtMatchFilter(BStr(u"")));
  widened.Reset();
  ASSERT_EQ(S_OK, view->ApplyToQuery(QueryOf(model.Get()).Get(), 0, &widened)) << Text();
  EXPECT_EQ((V{u"D.dwg", u"M.ipt", u"T.txt"}), NamesOf(widened.Get()));
  ASSERT_EQ(S_OK, view->put_PresentationFileExtMatchFilter(BStr(u"||")));
  widened.Reset();
  EXPECT_EQ(E_INVALIDARG, view->ApplyToQuery(QueryOf(model.Get()).Get(), 0, &widened));
  // Two tokens: either extension matches.
  ASSERT_EQ(S_OK, view->put_PresentationFileExtMatchFilter(BStr(u".txt||.dwg")));
  widened.Reset();
  ASSERT_EQ(S_OK, view->ApplyToQuery(QueryOf(model.Get()).Get(), 0, &widened)) << Text();
  EXPECT_EQ((V{u"D.dwg", u"M.ipt", u"T.txt"}), NamesOf(widened.Get()));
}

}  // namespace
