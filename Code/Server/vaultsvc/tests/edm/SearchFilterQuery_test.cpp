// The query builder on a real section: stored property filters narrow a query of documents by the engine's
// comparisons, "all" or "any"; values that look like query syntax find exactly the documents holding them; lookup
// conditions without a lookup tree; the content search joined by the mode; the name pattern; and a failure that
// leaves the caller without a query.
#include "search/CKSFilterQueryBuilder.h"
#include "workflow/CKSPropertyFilter.h"
#include "edm/KsEdmCodes.h"
#include "WorkflowTestModel.h"

#include <Base/Utf.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Engine/EngineLinks.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomServer.h>
#include <vaultsvc/KsWorkflow_NotImpl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using edm::CKSFilterQueryBuilder;
using edm::CKSPropertyFilter;
using Names = std::vector<std::u16string>;

VariantValue Str(const char16_t* text) { return VariantValue(text); }

constexpr const char16_t* kPathLike = u"Plans.Count;*XC4800881716F11D1B47B000000000000%";

// Documents of one folder with a title and a count:
//   Alpha  "O'Neil \"quoted\""  3      Beta   "a*b?c"     7      Gamma  "[x]%_"  12
//   Delta  kPathLike            none   Epsilon "abc"      7      "50% [draft]" "50% [draft]" none
class SearchFilterQueryTest : public WorkflowModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkflowModelTest::SetUp());
    owner_ = NewOwner(u"Filters");
    model_ = Bind(owner_.Get());
    folder_ = NewFolder(u"Plans folder");
    AddDocument(u"Alpha", u"O'Neil \"quoted\"", 3);
    AddDocument(u"Beta", u"a*b?c", 7);
    AddDocument(u"Gamma", u"[x]%_", 12);
    AddDocument(u"Delta", kPathLike, -1);
    AddDocument(u"Epsilon", u"abc", 7);
    AddDocument(u"50% [draft]", u"50% [draft]", -1);
  }
  void TearDown() override {
    documents_.clear();
    folder_.Reset();
    model_.Reset();
    owner_.Reset();
    WorkflowModelTest::TearDown();
  }
  void AddDocument(const char16_t* name, const char16_t* title, LONG count) {
    ComPtr<IKSObject> document = NewDocument(name);
    ASSERT_EQ(S_OK, folder_->AddRelation(nullptr, document.Get(), kKsDocumentContainmentLink, 0)) << Text();
    ASSERT_EQ(S_OK, SetAttribute(document.Get(), u"Plans.Title", VariantValue(title).Get())) << Text();
    if (count >= 0) {
      ASSERT_EQ(S_OK, SetAttribute(document.Get(), u"Plans.Count", VariantValue(count).Get()));
    }
    documents_.push_back(document);
  }
  // The documents of the folder.
  ComPtr<IKSObjectQuery> Documents() {
    ComPtr<IKSObjectQuery> all, documents;
    EXPECT_EQ(S_OK, section_->CreateQuery(0, 1, &all)) << Text();
    EXPECT_EQ(S_OK, all->Navigate1(kKsDocumentContainmentLink, 1, &documents)) << Text();
    return documents;
  }
  // A stored filter below the owner.
  ComPtr<IKSPropertyFilter> NewPropertyFilter(const char16_t* property, LONG op, const VARIANT& value) {
    ComPtr<IKSObject> object = NewFilterObject();
    ComPtr<IKSPropertyFilter> filter;
    EXPECT_EQ(S_OK, CKSPropertyFilter::CreateNew(model_->Error(), nullptr, object.Get(), owner_.Get(), nullptr,
                                                 &filter))
        << Text();
    if (!filter) return filter;
    EXPECT_EQ(S_OK, owner_->AddRelation(nullptr, object.Get(), kKsPropertyFilterOwnerLink, 0)) << Text();
    if (property) {
      EXPECT_EQ(S_OK, filter->putref_PropertyDef(Def(property))) << Text();
    }
    EXPECT_EQ(S_OK, filter->put_Operator(op)) << Text();
    EXPECT_EQ(S_OK, filter->put_Value(value)) << Text();
    return filter;
  }
  // The display names of query's objects, sorted.
  Names NamesOf(IKSObjectQuery* query) {
    Names names;
    if (!query) return {u"<no query>"};
    ComPtr<IKSEngineQuery> engine;
    EXPECT_EQ(S_OK, query->get_EngineQuery(&engine));
    ULONG count = 0;
    EXPECT_EQ(S_OK, engine->Count(&count));
    for (ULONG i = 0; i < count; ++i) {
      GUID id{};
      EXPECT_EQ(S_OK, engine->GetAt(i, &id));
      ComPtr<IKSObject> object;
      EXPECT_EQ(S_OK, section_->OpenObject(id, &object)) << Text();
      if (object) names.push_back(DisplayName(object.Get()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Builds filters over the folder's documents; the names found, or the failure.
  HRESULT Run(CKSFilterQueryBuilder& builder, std::vector<ComPtr<IKSPropertyFilter>> filters, bool any,
              Names* found) {
    std::vector<IKSPropertyFilter*> raw;
    for (auto& f : filters) raw.push_back(f.Get());
    IKSObjectQuery* query = Documents().Detach();
    HRESULT hr = builder.Build(raw.data(), raw.size(), any, &query);
    if (FAILED(hr)) {
      EXPECT_EQ(nullptr, query);  // the caller's query is gone on failure
    }
    *found = NamesOf(query);
    if (query) query->Release();
    return hr;
  }
  Names Found(std::vector<ComPtr<IKSPropertyFilter>> filters, bool any = false) {
    CKSFilterQueryBuilder builder(*model_);
    Names found;
    EXPECT_EQ(S_OK, Run(builder, std::move(filters), any, &found)) << WideToUtf8(EdmDescription(model_->Error()));
    return found;
  }
  GUID VersionOf(IKSObject* document) {
    ComPtr<IKSEngineQuery> versions;
    GUID id = IdOf(document);
    ComPtr<IKSObjectQuery> all;
    EXPECT_EQ(S_OK, section_->CreateQuery(0, 1, &all));
    ComPtr<IKSEngineQuery> engine, one, below;
    EXPECT_EQ(S_OK, all->get_EngineQuery(&engine));
    EXPECT_EQ(S_OK, engine->CreateEmpty(&one));
    EXPECT_EQ(S_OK, one->Add(&id));
    GUID link = kKsVersionLink;
    EXPECT_EQ(S_OK, one->StepLink(1, &link, 0, 1, 0, nullptr, 0, &below));
    GUID version{};
    if (below) {
      EXPECT_EQ(S_OK, below->GetAt(0, &version));
    }
    return version;
  }

  ComPtr<IKSObject> owner_, folder_;
  ComPtr<EdmTestModel> model_;
  std::vector<ComPtr<IKSObject>> documents_;
};



TEST_F(SearchFilterQueryTest, OneFilterFindsWhatItsOperatorAndValueSay) {
  struct Case {
    const char* what;
    const char16_t* property;
    LONG op;
    VariantValue value;
    Names expected;
  };
  Case cases[] = {
      {"quotes are part of the value", u"Title", 1, Str(u"O'Neil \"quoted\""), {u"Alpha"}},
      {"wildcard characters compared for equality are characters", u"Title", 1, Str(u"a*b?c"), {u"Beta"}},
      {"brackets, percent and underscore are characters", u"Title", 1, Str(u"[x]%_"), {u"Gamma"}},
      {"path syntax in a value is a value", u"Title", 1, Str(kPathLike), {u"Delta"}},
      {"begins-with takes the value literally", u"Title", 13, Str(u"a*"), {u"Beta"}},
      {"the wildcard operator reads wildcards", u"Title", 15, Str(u"a*"), {u"Beta", u"Epsilon"}},
      {"brackets are no character class for the wildcard operator", u"Title", 15, Str(u"[x]*"), {u"Gamma"}},
      {"a number compared as a number", u"Count", 5, Str(u"5"), {u"Beta", u"Epsilon", u"Gamma"}},
      {"a long value for a long property", u"Count", 1, VariantValue(LONG{7}), {u"Beta", u"Epsilon"}},
      {"the no-value marker with 'has no value'", u"Count", 9, Str(u"<no value>"), {u"50% [draft]", u"Delta"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, Found({NewPropertyFilter(c.property, c.op, c.value.Get())}));
  }
}

TEST_F(SearchFilterQueryTest, FiltersCombineByTheLogicalOrSwitch) {
  auto three = NewPropertyFilter(u"Count", 1, Str(u"3").Get());
  auto abc = NewPropertyFilter(u"Title", 1, Str(u"abc").Get());
  EXPECT_EQ(Names(), Found({three, abc}, false));
  EXPECT_EQ((Names{u"Alpha", u"Epsilon"}), Found({three, abc}, true));
  auto seven = NewPropertyFilter(u"Count", 1, Str(u"7").Get());
  auto startsA = NewPropertyFilter(u"Title", 13, Str(u"a").Get());
  EXPECT_EQ((Names{u"Beta", u"Epsilon"}), Found({seven, startsA}, false));

  // No filters: the caller's query is handed back untouched.
  CKSFilterQueryBuilder builder(*model_);
  IKSObjectQuery* query = Documents().Detach();
  IKSObjectQuery* before = query;
  EXPECT_EQ(S_OK, builder.Build(nullptr, 0, false, &query));
  EXPECT_EQ(before, query);
  query->Release();
}

// A vault without a complex lookup tree has no lookup values: no document meets a lookup condition.
TEST_F(SearchFilterQueryTest, LookupConditionsWithoutALookupTreeMeetNothing) {
  auto lookup = NewPropertyFilter(nullptr, 1, Str(u"Bridges").Get());
  auto seven = NewPropertyFilter(u"Count", 1, Str(u"7").Get());
  EXPECT_EQ(Names(), Found({lookup}, false));
  EXPECT_EQ(Names(), Found({lookup}, true));
  EXPECT_EQ(Names(), Found({lookup, seven}, false));
  EXPECT_EQ((Names{u"Beta", u"Epsilon"}), Found({lookup, seven}, true));
}

// Field-path folders: "Lookup root" (its role marked "*") holds the values "Bridges" and "[x]"; "Bridges" holds
// the value "Steel"; "Plain" in the root has no role. Alpha is filed in Steel, Beta in Bridges, Gamma in Plain,
// Delta in "[x]". A document meets a lookup condition when it is filed below a value whose name meets it.
TEST_F(SearchFilterQueryTest, LookupConditionsMatchTheValueFoldersDocumentsAreFiledBelow) {
  const char16_t* role = u"__COMPLEXLOOKUPVALUELINKROLE";
  ComPtr<IKSObject> root = NewFolder(u"Lookup root");
  ASSERT_EQ(S_OK, SetAttribute(root.Get(), role, VariantValue(u"*").Get())) << Text();
  auto value = [&](IKSObject* parent, const char16_t* name) {
    ComPtr<IKSObject> folder = NewFolder(name);
    EXPECT_EQ(S_OK, parent->AddRelation(nullptr, folder.Get(), kKsFolderContainmentLink, 0)) << Text();
    EXPECT_EQ(S_OK, SetAttribute(folder.Get(), role, VariantValue(u"{00000000-0000-0000-0000-000000000001}").Get()));
    return folder;
  };
  ComPtr<IKSObject> bridges = value(root.Get(), u"Bridges");
  ComPtr<IKSObject> steel = value(bridges.Get(), u"Steel");
  ComPtr<IKSObject> bracketed = value(root.Get(), u"[x]");
  ComPtr<IKSObject> plain = NewFolder(u"Plain");
  ASSERT_EQ(S_OK, root->AddRelation(nullptr, plain.Get(), kKsFolderContainmentLink, 0)) << Text();
  ASSERT_EQ(S_OK, steel->AddRelation(nullptr, documents_[0].Get(), kKsDocumentContainmentLink, 0));
  ASSERT_EQ(S_OK, bridges->AddRelation(nullptr, documents_[1].Get(), kKsDocumentContainmentLink, 0));
  ASSERT_EQ(S_OK, plain->AddRelation(nullptr, documents_[2].Get(), kKsDocumentContainmentLink, 0));
  ASSERT_EQ(S_OK, bracketed->AddRelation(nullptr, documents_[3].Get(), kKsDocumentContainmentLink, 0));

  auto lookup = [&](LONG op, const char16_t* text) { return NewPropertyFilter(nullptr, op, Str(text).Get()); };
  struct Case {
    const char* what;
    std::vector<ComPtr<IKSPropertyFilter>> filters;
    bool any;
    Names expected;
  };
  Case cases[] = {
      {"a value and everything below it", {lookup(1, u"Bridges")}, false, {u"Alpha", u"Beta"}},
      {"a value lower down", {lookup(1, u"steel")}, false, {u"Alpha"}},
      {"a wildcard over the values", {lookup(15, u"Br*")}, false, {u"Alpha", u"Beta"}},
      {"a folder that is no value", {lookup(1, u"Plain")}, false, {}},
      {"the lookup root is no value", {lookup(1, u"Lookup root")}, false, {}},
      {"brackets in a value's name are characters", {lookup(1, u"[x]")}, false, {u"Delta"}},
      {"a percent sign is no wildcard", {lookup(1, u"Br%")}, false, {}},
      {"all: below both values", {lookup(1, u"Bridges"), lookup(1, u"Steel")}, false, {u"Alpha"}},
      {"any: below either value", {lookup(1, u"Steel"), lookup(1, u"[x]")}, true, {u"Alpha", u"Delta"}},
      {"all: a value and a property", {lookup(1, u"Bridges"), NewPropertyFilter(u"Count", 1, Str(u"7").Get())},
       false, {u"Beta"}},
      {"any: a value or a property", {lookup(1, u"Steel"), NewPropertyFilter(u"Count", 1, Str(u"12").Get())}, true,
       {u"Alpha", u"Gamma"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, Found(c.filters, c.any));
  }
}

// A transient (never stored) property filter: its value is what it was given, its property may be none.
class TransientFilter final : public IKSPropertyFilterNotImpl {
 public:
  TransientFilter(DKSPropertyDef2* def, LONG op, VariantValue value) : def_(def), op_(op), value_(std::move(value)) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IKSPropertyFilter) return E_NOINTERFACE;
    *out = static_cast<IKSPropertyFilter*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT get_Operator(LONG* code) override {
    *code = op_;
    return S_OK;
  }
  HRESULT get_Value(VARIANT* value) override {
    VariantInit(value);
    return VariantCopy(value, &value_.Get());
  }
  HRESULT get_PropertyDef(DKSPropertyDef2** def) override {  // none: S_OK and null, as the transient twin says
    *def = def_.Get();
    if (*def) (*def)->AddRef();
    return S_OK;
  }

 private:
  ULONG refs_ = 1;
  ComPtr<DKSPropertyDef2> def_;
  LONG op_;
  VariantValue value_;
};

TEST_F(SearchFilterQueryTest, TransientFiltersGiveTheirOwnValues) {
  auto transient = [](DKSPropertyDef2* def, LONG op, VariantValue value) {
    ComPtr<IKSPropertyFilter> filter;
    filter.Attach(new TransientFilter(def, op, std::move(value)));
    return filter;
  };
  EXPECT_EQ((Names{u"Beta", u"Epsilon"}), Found({transient(Def(u"Count"), 1, VariantValue(LONG{7}))}));
  EXPECT_EQ((Names{u"50% [draft]", u"Delta"}), Found({transient(Def(u"Count"), 9, Str(u"<NO VALUE>"))}));
  EXPECT_EQ((Names{u"Gamma"}), Found({transient(Def(u"Title"), 1, Str(u"[x]%_"))}));
  // No property: a lookup condition (no value folders here, so it meets nothing).
  EXPECT_EQ(Names(), Found({transient(nullptr, 1, Str(u"Gamma"))}));
  EXPECT_EQ((Names{u"Alpha"}), Found({transient(nullptr, 1, Str(u"Gamma")), transient(Def(u"Count"), 1, Str(u"3"))},
                                     true));
}

// A content search standing in for the index: the version items of the documents it was told to find.
class FixedContentSearch : public edm::KsContentSearch {
 public:
  HRESULT Find(CKSError&, const std::vector<edm::KsContentTerm>& terms, bool any, std::vector<GUID>* ids) override {
    asked = terms;
    anyMode = any;
    ++calls;
    *ids = found;
    return S_OK;
  }
  std::vector<GUID> found;
  std::vector<edm::KsContentTerm> asked;
  bool anyMode = false;
  int calls = 0;
};

TEST_F(SearchFilterQueryTest, TheContentResultJoinsByTheMode) {
  ComPtr<IKSPropertySet> contentSet;
  ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"KSContentSearchPropertySet"), &contentSet)) << Text();
  defs_[u"Content"] = Define(contentSet.Get(), u"_PET0_REMOTE_SEARCHDOCUMENTCONTENT", kText);
  auto words = NewPropertyFilter(u"Content", 11, Str(u"steel \"and\" OR").Get());
  auto seven = NewPropertyFilter(u"Count", 1, Str(u"7").Get());

  FixedContentSearch index;
  index.found = {VersionOf(documents_[1].Get()), VersionOf(documents_[2].Get()), GUID{0x1234, 0, 0, {0}}};  // Beta, Gamma, an unknown item
  CKSFilterQueryBuilder builder(*model_);
  builder.SetContentSearch(&index);
  Names found;
  ASSERT_EQ(S_OK, Run(builder, {words, seven}, false, &found)) << WideToUtf8(EdmDescription(model_->Error()));
  EXPECT_EQ(Names{u"Beta"}, found);
  ASSERT_EQ(1u, index.asked.size());
  EXPECT_EQ(u"steel \"and\" OR", index.asked[0].text);
  EXPECT_TRUE(index.asked[0].marked);
  EXPECT_FALSE(index.anyMode);
  ASSERT_EQ(S_OK, Run(builder, {words, seven}, true, &found));
  EXPECT_EQ((Names{u"Beta", u"Epsilon", u"Gamma"}), found);
  EXPECT_TRUE(index.anyMode);
  ASSERT_EQ(S_OK, Run(builder, {words}, false, &found));
  EXPECT_EQ((Names{u"Beta", u"Gamma"}), found);

  // Nothing found in "all" mode: nothing at all, whatever the other conditions would find.
  index.found.clear();
  ASSERT_EQ(S_OK, Run(builder, {words, seven}, false, &found));
  EXPECT_EQ(Names(), found);
  ASSERT_EQ(S_OK, Run(builder, {words, seven}, true, &found));
  EXPECT_EQ((Names{u"Beta", u"Epsilon"}), found);

  // A property of the content set outside the four lists adds no term, yet the content search runs.
  defs_[u"Other"] = Define(contentSet.Get(), u"_PET0_REMOTE_OTHER", kText);
  index.found = {VersionOf(documents_[0].Get())};  // Alpha
  const int calls = index.calls;
  ASSERT_EQ(S_OK, Run(builder, {NewPropertyFilter(u"Other", 1, Str(u"x").Get())}, false, &found));
  EXPECT_EQ(Names{u"Alpha"}, found);
  EXPECT_EQ(calls + 1, index.calls);
  EXPECT_TRUE(index.asked.empty());

  // The index may name a document by its own ID (the vault server's document source indexes the object a commit
  // changed, which is the document) as well as by a version item.
  index.found = {IdOf(documents_[3].Get()), VersionOf(documents_[0].Get())};  // Delta itself, Alpha's version
  ASSERT_EQ(S_OK, Run(builder, {words}, false, &found));
  EXPECT_EQ((Names{u"Alpha", u"Delta"}), found);

  // Without a content search a content condition cannot be answered.
  CKSFilterQueryBuilder blind(*model_);
  EXPECT_EQ(E_NOTIMPL, Run(blind, {words, seven}, true, &found));
}

// In user mode the documents changed since the index last ran count as found: the index has not seen them yet.
TEST_F(SearchFilterQueryTest, InUserModeDocumentsChangedSinceIndexingAreFoundToo) {
  ComPtr<IKSPropertySet> contentSet;
  ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"KSContentSearchPropertySet"), &contentSet)) << Text();
  defs_[u"Content"] = Define(contentSet.Get(), u"_PET0_REMOTE_SEARCHDOCUMENTCONTENT", kText);
  auto words = NewPropertyFilter(u"Content", 1, Str(u"steel").Get());
  VariantValue later(50000.0);
  later.Ptr()->vt = VT_DATE;
  ASSERT_EQ(S_OK, SetAttribute(documents_[2].Get(), u"KSFSObjectPropertySet._MODIFIED", later.Get())) << Text();
  ComPtr<IKSServer7> server = As<IKSServer7>(server_.Get(), IID_IKSServer7);
  ASSERT_EQ(S_OK, server->SetLastFullTextFilter(BStr(u"Main").Get(), 45000.0)) << Text();

  FixedContentSearch index;
  index.found = {VersionOf(documents_[1].Get())};  // Beta
  CKSFilterQueryBuilder builder(*model_);
  builder.SetContentSearch(&index);
  Names found;
  ASSERT_EQ(S_OK, Run(builder, {words}, false, &found));
  EXPECT_EQ(Names{u"Beta"}, found);
  builder.SetUserMode(true);
  ASSERT_EQ(S_OK, Run(builder, {words}, false, &found)) << WideToUtf8(EdmDescription(model_->Error()));
  EXPECT_EQ((Names{u"Beta", u"Gamma"}), found);
  builder.SetAllContexts(true);  // across all contexts: the index alone
  ASSERT_EQ(S_OK, Run(builder, {words}, false, &found));
  EXPECT_EQ(Names{u"Beta"}, found);
  builder.SetAllContexts(false);
  ASSERT_EQ(S_OK, server->SetLastFullTextFilter(BStr(u"Main").Get(), 0));  // never indexed: no such documents
  ASSERT_EQ(S_OK, Run(builder, {words}, false, &found));
  EXPECT_EQ(Names{u"Beta"}, found);
}

TEST_F(SearchFilterQueryTest, PlaceholdersAreExpandedBeforeTheQueryRuns) {
  struct Area : edm::KsContextTexts {
    HRESULT WorkAreaName(CKSError&, std::u16string* text) override {
      *text = u"abc";
      return S_OK;
    }
    HRESULT RepositoryContextPath(CKSError&, std::u16string*) override { return E_UNEXPECTED; }
    HRESULT WorkPackageContextPath(CKSError&, std::u16string*) override { return E_UNEXPECTED; }
  } area;
  CKSFilterQueryBuilder builder(*model_);
  builder.SetContextTexts(&area);
  Names found;
  ASSERT_EQ(S_OK, Run(builder, {NewPropertyFilter(u"Title", 1, Str(u"%CURRENTWORKAREA%").Get())}, false, &found));
  EXPECT_EQ(Names{u"Epsilon"}, found);
}

TEST_F(SearchFilterQueryTest, AFailureLeavesTheCallerWithoutAQuery) {
  CKSFilterQueryBuilder builder(*model_);
  Names found;
  // A stored text that is no number, for a long property.
  EXPECT_EQ(DISP_E_TYPEMISMATCH, Run(builder, {NewPropertyFilter(u"Count", 1, Str(u"seven").Get())}, false, &found));
  EXPECT_EQ(Names{u"<no query>"}, found);
}

TEST_F(SearchFilterQueryTest, TheNamePatternMatchesDisplayNames) {
  struct Case {
    const char16_t* pattern;
    LONG op;
    Names expected;
  };
  const Case cases[] = {
      {u"Al*", 15, {u"Alpha"}},
      {u"?eta", 15, {u"Beta"}},
      {u"*ta", 15, {u"Beta", u"Delta"}},
      {u"Gam", 13, {u"Gamma"}},
      {u"50% [", 13, {u"50% [draft]"}},
      {u"5_%", 13, {}},
      {u"[d]*", 15, {}},
  };
  CKSFilterQueryBuilder builder(*model_);
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.pattern));
    EXPECT_EQ(c.op, CKSFilterQueryBuilder::NamePatternOperator(c.pattern));
    IKSObjectQuery* query = Documents().Detach();
    ASSERT_EQ(S_OK, builder.ApplyNamePattern(c.pattern, &query)) << WideToUtf8(EdmDescription(model_->Error()));
    EXPECT_EQ(c.expected, NamesOf(query));
    query->Release();
  }
  IKSObjectQuery* query = Documents().Detach();
  EXPECT_EQ(E_INVALIDARG, builder.ApplyNamePattern(u"", &query));
  ASSERT_NE(nullptr, query);  // refused before any work: the query stays the caller's
  query->Release();
}

}  // namespace
