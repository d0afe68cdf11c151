// Text paths of property values along an object's links (built upwards, resolved down folders, documents and
// versions), child lookups with options and unique child names, on objects opened through a real section.
#include "CKSObject.h"
#include "CKSObjectQuery.h"
#include "KsObjectOwnQuery.h"
#include "KsPathComponents.h"
#include "SectionTestSupport.h"

#include <Com/VariantValue.h>
#include <Engine/EngineLinks.h>
#include <objsrv/KsomObject.h>
#include <TestSupport/ComOut.h>

#include <functional>
#include <map>
#include <vector>

namespace {

constexpr GUID kClass = {0x5A11C100, 0x1111, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr GUID kFolders = {0x5A11C100, 0x2222, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
constexpr GUID kDocuments = {0x5A11C100, 0x3333, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};
constexpr GUID kStart = {0x5A11C100, 0x4444, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x04}};
constexpr char16_t kName[] = u"Doc.Name";

TEST(PathComponents, ComponentsArePutInFrontBehindAndSplitOff) {
  CKSError error;
  struct Case {
    const char* name;
    const char16_t* old;
    const char16_t* expected;
  } prepends[] = {
      {"no text", nullptr, u"\\c"},
      {"empty text", u"", u"\\c\\"},
      {"text with a leading backslash", u"\\x", u"\\c\\x"},
      {"text without one", u"x", u"\\c\\x"},
  };
  for (const Case& c : prepends) {
    SCOPED_TRACE(c.name);
    BStr path;
    if (c.old) path = BStr(c.old);
    ASSERT_EQ(S_OK, KsPrependPathComponent(error, path, u"c"));
    EXPECT_EQ(std::u16string(c.expected), std::u16string(path.View()));
  }
  BStr path(u"a");
  ASSERT_EQ(S_OK, KsAppendPathComponent(error, path, u"c"));
  EXPECT_EQ(u"a\\c", std::u16string(path.View()));

  struct Split {
    const char* name;
    std::u16string_view text;
    std::vector<std::u16string> components;
  } splits[] = {
      {"backslashes first, then slashes", u"a\\b/c", {u"a", u"b", u"c"}},
      {"a slash before the first backslash stays", u"a/b\\c", {u"a/b", u"c"}},
      {"two separators give an empty component", u"a\\\\b", {u"a", u"", u"b"}},
      {"one component", u"abc", {u"abc"}},
  };
  for (const Split& s : splits) {
    SCOPED_TRACE(s.name);
    std::vector<std::u16string> found;
    std::u16string_view rest = s.text, component;
    bool more = true;
    while (more) {
      more = KsNextPathComponent(rest, &component);
      found.emplace_back(component);
    }
    EXPECT_EQ(s.components, found);
  }
}

class ObjectPathsTest : public SectionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SectionTest::SetUp());
    ASSERT_EQ(S_OK, OpenSection(section_)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSInternalSection, Out(internal_)));
    ASSERT_EQ(S_OK, internal_->get_CompoundItemService(&items_));
    LONG count = 0;
    GUID* ids = nullptr;
    ASSERT_EQ(S_OK, internal_->GetContextIds(&count, &ids));
    path_.assign(ids, ids + count);
    CoTaskMemFree(ids);
  }
  void TearDown() override {
    items_.Reset();
    internal_.Reset();
    section_.Reset();
    SectionTest::TearDown();
  }
  GUID ItemId(uint32_t n) { return ids_[n]; }
  // A new object n of the test's class made through the section, with its name written when one is given.
  void Make(uint32_t n, const VariantValue& name) {
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, internal_->CreateObjectEx(kClass, 0, &object)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, object->GetID(&ids_[n]));
    if (name.Type() == VT_EMPTY) return;
    ComPtr<IKSItem> item;
    ASSERT_EQ(S_OK, items_->OpenItem(ItemId(n), &item));
    ASSERT_EQ(S_OK, item->SetAttribute(BStr(kName).Get(), 1, static_cast<LONG>(path_.size()), path_.data(),
                                       name.Get()));
  }
  void Link(uint32_t parent, uint32_t child, REFGUID role) {
    ComPtr<IKSItem> item;
    ASSERT_EQ(S_OK, items_->OpenItem(ItemId(parent), &item));
    ASSERT_EQ(S_OK, item->AddLink(nullptr, ItemId(child), role, 0, static_cast<LONG>(path_.size()), path_.data(), 0));
  }
  ComPtr<IInternalKSObject2> Object(uint32_t n) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section_->OpenObject(ItemId(n), &object)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IInternalKSObject2> internal;
    if (object) object->QueryInterface(IID_IInternalKSObject2, Out(internal));
    return internal;
  }
  std::u16string IdText(uint32_t n) {
    BStr text;
    EXPECT_EQ(S_OK, section_->IdToString(ItemId(n), &text));
    return std::u16string(text.View());
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSInternalSection> internal_;
  ComPtr<IKSCompoundItemService> items_;
  std::vector<GUID> path_;
  std::map<uint32_t, GUID> ids_;
};

TEST_F(ObjectPathsTest, PathsListTheValuesFromBelowTheTopDownToTheObject) {
  ASSERT_NO_FATAL_FAILURE(Make(1, VariantValue(u"top")));
  ASSERT_NO_FATAL_FAILURE(Make(2, VariantValue(u"Folder")));
  ASSERT_NO_FATAL_FAILURE(Make(3, VariantValue(u"Doc")));
  ASSERT_NO_FATAL_FAILURE(Make(4, VariantValue(LONG{4})));
  ASSERT_NO_FATAL_FAILURE(Make(5, VariantValue()));
  ASSERT_NO_FATAL_FAILURE(Link(1, 2, kFolders));
  ASSERT_NO_FATAL_FAILURE(Link(2, 3, kDocuments));
  ASSERT_NO_FATAL_FAILURE(Link(2, 4, kDocuments));
  ASSERT_NO_FATAL_FAILURE(Link(2, 5, kDocuments));
  struct Case {
    const char* name;
    uint32_t object;
    HRESULT expected;
    const char16_t* path;
  } cases[] = {
      {"a document two levels down", 3, S_OK, u"\\Folder\\Doc"},
      {"an object without parent", 1, S_OK, u"\\"},
      {"a document without a value", 5, S_OK, u"\\Folder\\"},
      {"a value that is not a text", 4, E_UNEXPECTED, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IInternalKSObject2> object = Object(c.object);
    ASSERT_TRUE(object);
    BStr path;
    ASSERT_EQ(c.expected, object->GetObjectPath(BStr(kName).Get(), kDocuments, kFolders, &path));
    if (c.path) {
      EXPECT_EQ(std::u16string(c.path), std::u16string(path.View()));
    }
  }
}

TEST_F(ObjectPathsTest, RelativePathsResolveDownFoldersDocumentsAndVersions) {
  // 1 (top) -start-> 2 -folder-> 3 "A" -folder-> 4 "Sub"; 3 -document-> 5 "B" -version-> 6 "B v2".
  const std::pair<uint32_t, const char16_t*> named[] = {{1, u"top"}, {2, u"start"}, {3, u"A"}, {4, u"Sub"},
                                                        {5, u"B"},   {6, u"B v2"}};
  for (const auto& [n, name] : named) ASSERT_NO_FATAL_FAILURE(Make(n, VariantValue(name)));
  ASSERT_NO_FATAL_FAILURE(Link(1, 2, kStart));
  ASSERT_NO_FATAL_FAILURE(Link(2, 3, kFolders));
  ASSERT_NO_FATAL_FAILURE(Link(3, 4, kFolders));
  ASSERT_NO_FATAL_FAILURE(Link(3, 5, kDocuments));
  ASSERT_NO_FATAL_FAILURE(Link(5, 6, kKsRelatedItemLink));
  ComPtr<IInternalKSObject2> top = Object(1);
  ASSERT_TRUE(top);
  struct Case {
    const char* name;
    const char16_t* path;
    HRESULT expected;
    uint32_t found;
  } cases[] = {
      {"a folder", u"\\A\\Sub", S_OK, 4},
      {"a document, names without regard to case", u"a\\b", S_OK, 5},
      {"slashes", u"//A/B", S_OK, 5},
      {"a version of a document", u"\\A\\B v2", S_OK, 6},
      {"an empty component", u"A\\\\B", KSOM_E_OBJECTNOTFOUND, 0},
      {"a name that is nowhere", u"A\\C", KSOM_E_OBJECTNOTFOUND, 0},
      {"a text that would be a path expression", u"A\\*class%", KSOM_E_OBJECTNOTFOUND, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BStr id;
    ASSERT_EQ(c.expected, top->OpenByRelativePath(BStr(kName).Get(), BStr(c.path).Get(), kStart, kFolders,
                                                  kDocuments, 0, &id))
        << WideToUtf8(KsTestThreadErrorText());
    if (c.expected == S_OK) {
      EXPECT_EQ(IdText(c.found), std::u16string(id.View()));
    }
  }
  BStr id;
  EXPECT_EQ(E_INVALIDARG, top->OpenByRelativePath(BStr(kName).Get(), BStr(u"").Get(), kStart, kFolders, kDocuments,
                                                  0, &id));
}

TEST_F(ObjectPathsTest, UniqueChildNamesTakeTheNextNumberOfTheirForm) {
  BStr first(u"."), second(u"pdf"), base(u"Doc");
  struct Case {
    const char* name;
    std::vector<const char16_t*> children;
    const char16_t* expected;
  } cases[] = {
      {"numbers 1 and 3 give 4", {u"Doc (1).pdf", u"doc (3).pdf", u"Doc (7).PDF", u"Other"}, u"Doc (4).pdf"},
      {"no child of the form gives 1", {u"Doc.pdf", u"Doc (0).pdf", u"Doc (x).pdf"}, u"Doc (1).pdf"},
      {"no children at all give the second text", {}, u"pdf"},
  };
  uint32_t next = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t parent = next++;
    ASSERT_NO_FATAL_FAILURE(Make(parent, VariantValue(u"parent")));
    for (const char16_t* child : c.children) {
      ASSERT_NO_FATAL_FAILURE(Make(next, VariantValue()));
      ComPtr<IKSItem> item;
      ASSERT_EQ(S_OK, items_->OpenItem(ItemId(next), &item));
      ASSERT_EQ(S_OK, item->SetAttribute(BStr(u"CommonPropertySet._DISPLAYNAME").Get(), 1,
                                         static_cast<LONG>(path_.size()), path_.data(), VariantValue(child).Get()));
      ASSERT_NO_FATAL_FAILURE(Link(parent, next++, kDocuments));
    }
    ComPtr<IInternalKSObject2> object = Object(parent);
    ASSERT_TRUE(object);
    BStr name;
    ASSERT_EQ(S_OK, object->MakeUniqueChildName(kDocuments, first.Get(), second.Get(), base.Get(), &name))
        << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ(std::u16string(c.expected), std::u16string(name.View()));
    EXPECT_EQ(E_INVALIDARG, object->MakeUniqueChildName(kDocuments, first.Get(), second.Get(), BStr(u"").Get(), &name));
    EXPECT_EQ(E_POINTER, object->MakeUniqueChildName(kDocuments, first.Get(), second.Get(), base.Get(), nullptr));
  }
}

TEST_F(ObjectPathsTest, ChildLookupsWithOptions) {
  ASSERT_NO_FATAL_FAILURE(Make(1, VariantValue(u"parent")));
  ASSERT_NO_FATAL_FAILURE(Make(2, VariantValue(u"Child")));
  ASSERT_NO_FATAL_FAILURE(Link(1, 2, kDocuments));
  ComPtr<IInternalKSObject2> parent = Object(1);
  ASSERT_TRUE(parent);
  BStr name(kName);
  VariantValue child(u"Child"), missing(u"None");
  ComPtr<IKSObject> found;
  ASSERT_EQ(S_OK, parent->FindChildEx(kDocuments, name.Get(), child.Get(), 0, &found));
  GUID id{};
  ASSERT_TRUE(found);
  found->GetID(&id);
  EXPECT_EQ(ItemId(2), id);
  EXPECT_EQ(KSOM_E_OBJECTNOTFOUND, parent->FindChildEx(kDocuments, name.Get(), missing.Get(), 0, &found));
  EXPECT_EQ(S_FALSE, parent->FindChildEx(kDocuments, name.Get(), missing.Get(), 1, &found));
  EXPECT_FALSE(found);
  GUID self = ItemId(2), other = ItemId(9);
  struct Case {
    const char* name;
    const VARIANT* value;
    GUID* excluded;
    LONG expected;
  } cases[] = {
      {"a child has it", &child.Get(), nullptr, 1},
      {"only the excluded child has it", &child.Get(), &self, 0},
      {"another one is excluded", &child.Get(), &other, 1},
      {"nobody has it", &missing.Get(), nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LONG exists = -1;
    ASSERT_EQ(S_OK, parent->HasChildWithValueEx(kDocuments, name.Get(), *c.value, 0, 0, c.excluded, &exists));
    EXPECT_EQ(c.expected, exists);
  }
}

TEST_F(ObjectPathsTest, AnObjectsOwnQueryHoldsItAloneInItsContextPath) {
  ASSERT_NO_FATAL_FAILURE(Make(1, VariantValue(u"parent")));
  ASSERT_NO_FATAL_FAILURE(Make(2, VariantValue(u"Child")));
  ASSERT_NO_FATAL_FAILURE(Link(1, 2, kDocuments));
  ComPtr<IInternalKSObject2> parent = Object(1);
  ASSERT_TRUE(parent);
  CKSError error;
  for (bool narrow : {false, true}) {
    SCOPED_TRACE(narrow ? "narrowed" : "plain");
    ComPtr<IKSObjectQuery> own, children;
    ASSERT_EQ(S_OK, KsObjectOwnQuery(error, parent.Get(), &own, narrow));
    LONG count = 0;
    ASSERT_EQ(S_OK, own->get_Count(&count));
    // Narrowed to the hybrid-part links, an object without parts holds nothing.
    EXPECT_EQ(narrow ? 0 : 1, count);
    auto* query = static_cast<CKSObjectQuery*>(static_cast<IKSInternalObjectQuery*>(
        static_cast<IKSObjectQuery5*>(static_cast<IKSObjectQuery4*>(static_cast<IKSObjectQuery3*>(
            static_cast<IKSObjectQuery2*>(own.Get()))))));
    EXPECT_EQ(path_.size(), query->ContextIds().size());
    EXPECT_EQ(narrow, query->Narrow());
    if (narrow) continue;
    ASSERT_EQ(S_OK, own->Navigate1(kDocuments, 0, &children));
    ASSERT_EQ(S_OK, children->get_Count(&count));
    EXPECT_EQ(1, count);
  }
  ComPtr<IKSObjectQuery> none;
  EXPECT_EQ(E_INVALIDARG, KsObjectOwnQuery(error, nullptr, &none));
  EXPECT_EQ(E_INVALIDARG, KsObjectOwnQuery(error, section_.Get(), &none));
}

}  // namespace
