// Context paths: loading a chain of contexts up to the root, the text form, the level readers and the copies.
// The contexts are small stand-ins of persistent context objects; the real engine's contexts are driven by the
// context wrapper's tests.
#include "CKSError.h"
#include "CKSSimpleContext.h"
#include "KsModelIds.h"
#include "KsObjectId.h"
#include "ObjsrvTestSupport.h"

#include <Com/BStr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject_NotImpl.h>
#include <objsrv/KsomSection_NotImpl.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

GUID IdOf(uint32_t n) { return GUID{n, 0x1111, 0x2222, {0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA}}; }

std::u16string TextOf(uint32_t n) {
  OLECHAR text[KS_OBJECT_ID_TEXT_LENGTH + 1];
  KsFormatObjectIdText(IdOf(n), text);
  return std::u16string(u"\\") + (text + 1);
}

// A section that knows the calling user's name. Lives on the test's stack.
class UserSection final : public IKSSectionNotImpl {
 public:
  std::u16string user = u"alice";
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = (iid == IID_IUnknown || iid == IID_IKSSection) ? static_cast<IKSSection*>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT get_User(BSTR* name) override {
    *name = SysAllocString(user.c_str());
    return S_OK;
  }
};

// A persistent context object: ID, name, "_USER_CONTEXT", flags and one parent per link class. Lives in the
// test's Tree; references are not counted.
class ContextObject final : public IInternalKSObject2NotImpl {
 public:
  GUID id{};
  std::u16string name;
  VARIANT userContext{};   // VT_EMPTY: never set
  VARIANT flags{};         // VT_EMPTY: never set
  std::map<std::u16string, ContextObject*> parents;  // by link class text
  HRESULT parentFailure = KSOM_E_CANNOTGETUNIQUEPARENT;
  IKSSection* section = nullptr;
  std::vector<std::u16string> attributeReads;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKSObject || iid == IID_IKSExtendedObject ||
        iid == IID_IKSExtendedObject2 || iid == IID_IInternalKSObject || iid == IID_IInternalKSObject2) {
      *out = static_cast<IInternalKSObject2*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetID(GUID* out) override { *out = id; return S_OK; }
  HRESULT GetInternalName(BSTR* out) override { *out = SysAllocString(name.c_str()); return S_OK; }
  HRESULT GetAttribute(BSTR path, VARIANT* value) override {
    attributeReads.emplace_back(path);
    return VariantCopy(value, std::u16string(path) == u"_USER_CONTEXT" ? &userContext : &flags);
  }
  HRESULT GetUniqueParent(REFGUID role, IKSObject** parent) override {
    OLECHAR text[KS_OBJECT_ID_TEXT_LENGTH + 1];
    KsFormatObjectIdText(role, text);
    auto it = parents.find(text);
    *parent = it == parents.end() ? nullptr : static_cast<IInternalKSObject2*>(it->second);
    return *parent ? S_OK : parentFailure;
  }
  HRESULT GetSectionInterface(REFIID, IKSSection** out) override {
    *out = section;
    return section ? S_OK : E_FAIL;
  }
};

std::u16string LinkText(const GUID& link) {
  OLECHAR text[KS_OBJECT_ID_TEXT_LENGTH + 1];
  KsFormatObjectIdText(link, text);
  return text;
}

// A chain of contexts: element 0 is the root (ID 1000), each next one hangs below the previous.
class Tree {
 public:
  explicit Tree(int depth, IKSSection* section = nullptr) {
    for (int i = 0; i <= depth; ++i) Add(static_cast<uint32_t>(1000 + i), u"c" + std::u16string(1, u'0' + i % 10),
                                        section);
  }
  ContextObject& Add(uint32_t id, std::u16string name, IKSSection* section) {
    auto object = std::make_unique<ContextObject>();
    object->id = IdOf(id);
    object->name = std::move(name);
    object->section = section;
    if (!objects_.empty()) object->parents[LinkText(kKsSubContextLink)] = objects_.back().get();
    objects_.push_back(std::move(object));
    return *objects_.back();
  }
  ContextObject& operator[](size_t i) { return *objects_[i]; }
  ContextObject& Leaf() { return *objects_.back(); }
  static GUID RootId() { return IdOf(1000); }

 private:
  std::vector<std::unique_ptr<ContextObject>> objects_;
};

std::u16string PathOf(CKSSimpleContext& path) {
  BStr text;
  EXPECT_EQ(path.GetPath(&text), S_OK);
  return std::u16string(text.View());
}

class SimpleContextTest : public ::testing::Test {
 protected:
  void SetUp() override { KsTestAttach(); }
  CvTempStateRoot root_;
  CKSError error_;
  UserSection section_;
};

TEST_F(SimpleContextTest, LoadsChainsOfAnyDepth) {
  struct Case {
    const char* what;
    int depth;  // contexts below the root; -1: no object at all
  } cases[] = {{"no object", -1}, {"root alone", 0}, {"one level", 1}, {"three levels", 3}, {"twenty", 20},
               {"twenty-five", 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree(c.depth < 0 ? 0 : c.depth);
    CKSSimpleContext path;
    IUnknown* start = c.depth < 0 ? nullptr : static_cast<IInternalKSObject2*>(&tree.Leaf());
    ASSERT_EQ(path.Load(error_, start, Tree::RootId()), S_OK);
    const int levels = (c.depth < 0 ? 0 : c.depth) + 1;
    ASSERT_EQ(path.GetLevelCount(), levels);
    std::u16string expected;
    for (int i = 0; i < levels; ++i) {
      EXPECT_EQ(path.GetLevelIds()[i], IdOf(1000 + i));
      EXPECT_EQ(path.GetLevelValue(i), 0);
      EXPECT_EQ(path.GetLevelFlags(i), 3);  // flags never set
      EXPECT_EQ(std::u16string(path.GetLevelName(i)), c.depth < 0 ? u"" : tree[i].name);
      if (i > 0) expected += TextOf(1000 + i);
    }
    EXPECT_EQ(PathOf(path), expected.empty() ? u"\\" : expected);
    EXPECT_EQ(PathOf(path), PathOf(path));
    EXPECT_EQ(path.OwnUserContext(), 0);
  }
}

TEST_F(SimpleContextTest, LevelReadersOutsideThePath) {
  Tree tree(2);
  CKSSimpleContext path;
  ASSERT_EQ(path.Load(error_, static_cast<IInternalKSObject2*>(&tree.Leaf()), Tree::RootId()), S_OK);
  struct Case {
    LONG index;
    LONG value;
    const char16_t* name;
    LONG flags;
  } cases[] = {{-1, 1, u"", 0}, {3, 1, u"", 0}, {100, 1, u"", 0}, {0, 0, u"c0", 3}, {2, 0, u"c2", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(path.GetLevelValue(c.index), c.value);
    EXPECT_EQ(std::u16string(path.GetLevelName(c.index)), c.name);
    EXPECT_EQ(path.GetLevelFlags(c.index), c.flags);
  }
  CKSSimpleContext empty;
  EXPECT_EQ(empty.GetLevelValue(0), 1);
  EXPECT_EQ(empty.GetLevelIds(), nullptr);
  EXPECT_EQ(PathOf(empty), u"\\");
}

TEST_F(SimpleContextTest, FlagsAndUserContextsOfTheLevels) {
  struct Case {
    const char* what;
    VARTYPE userType;
    VARIANT_BOOL user;
    const char16_t* name;
    VARTYPE flagsType;
    LONG flags;
    HRESULT hr;
    LONG levelValue;
    LONG levelFlags;
    LONG own;
  } cases[] = {
      {"plain flags", VT_EMPTY, 0, u"x", VT_I4, 5, S_OK, 0, 5, 0},
      {"null flags", VT_NULL, 0, u"x", VT_NULL, 0, S_OK, 0, 3, 0},
      {"flags of another type", VT_EMPTY, 0, u"x", VT_BSTR, 0, E_UNEXPECTED, 0, 0, 0},
      {"user flag of another type", VT_I4, 0, u"x", VT_I4, 1, E_UNEXPECTED, 0, 0, 0},
      {"user context false", VT_BOOL, VARIANT_FALSE, u"alice", VT_I4, 0, S_OK, 0, 0, 0},
      {"own user context", VT_BOOL, VARIANT_TRUE, u"ALICE", VT_I4, 0, S_OK, 1, 0, 1},
      {"other user's context", VT_BOOL, VARIANT_TRUE, u"bob", VT_I4, 0, S_OK, 1, 0, 0},
      {"shared user context", VT_BOOL, VARIANT_TRUE, u"*", VT_I4, 0, S_OK, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree(1, &section_);
    ContextObject& leaf = tree.Leaf();
    leaf.name = c.name;
    leaf.userContext.vt = c.userType;
    leaf.userContext.boolVal = c.user;
    if (c.userType == VT_I4) leaf.userContext.lVal = 1;
    leaf.flags.vt = c.flagsType;
    leaf.flags.lVal = c.flags;
    if (c.flagsType == VT_BSTR) leaf.flags.bstrVal = nullptr;
    if (c.user) {  // a user context hangs below its parent over the user-context link
      leaf.parents[LinkText(kKsUserContextLink)] = &tree[0];
      leaf.parents.erase(LinkText(kKsSubContextLink));
    }
    CKSSimpleContext path;
    ASSERT_EQ(path.Load(error_, static_cast<IInternalKSObject2*>(&leaf), Tree::RootId()), c.hr);
    if (FAILED(c.hr)) continue;
    ASSERT_EQ(path.GetLevelCount(), 2);
    EXPECT_EQ(path.GetLevelValue(1), c.levelValue);
    EXPECT_EQ(path.GetLevelFlags(1), c.levelFlags);
    EXPECT_EQ(path.OwnUserContext(), c.own);
    EXPECT_EQ(path.IsInUserContext(), c.levelValue == 1);
  }
}

TEST_F(SimpleContextTest, ChainThatMissesTheRootIsRefused) {
  Tree tree(2);
  tree[1].parents.clear();  // the chain ends at context 1, which is not the root
  CKSSimpleContext path;
  EXPECT_EQ(path.Load(error_, static_cast<IInternalKSObject2*>(&tree.Leaf()), Tree::RootId()),
            KSOM_E_NOTINTHISCONTEXT);

  tree[1].parents[LinkText(kKsSubContextLink)] = &tree[0];
  tree[0].parents[LinkText(kKsSubContextLink)] = &tree[1];  // the root is recognised by its ID, not by its parent
  EXPECT_EQ(path.Load(error_, static_cast<IInternalKSObject2*>(&tree.Leaf()), Tree::RootId()), S_OK);
  EXPECT_EQ(path.GetLevelCount(), 3);

  tree[1].parents.clear();
  tree[1].parentFailure = E_ACCESSDENIED;  // any other failure is returned as it is
  EXPECT_EQ(path.Load(error_, static_cast<IInternalKSObject2*>(&tree.Leaf()), Tree::RootId()), E_ACCESSDENIED);
}

TEST_F(SimpleContextTest, ReloadComputesTheTextAnew) {
  Tree tree(3);
  CKSSimpleContext path;
  ASSERT_EQ(path.Load(error_, static_cast<IInternalKSObject2*>(&tree.Leaf()), Tree::RootId()), S_OK);
  EXPECT_EQ(PathOf(path), TextOf(1001) + TextOf(1002) + TextOf(1003));
  ASSERT_EQ(path.Load(error_, static_cast<IInternalKSObject2*>(&tree[1]), Tree::RootId()), S_OK);
  EXPECT_EQ(PathOf(path), TextOf(1001));
}

TEST_F(SimpleContextTest, CopiesOwnTheirNames) {
  Tree tree(2);
  auto source = std::make_unique<CKSSimpleContext>();
  ASSERT_EQ(source->Load(error_, static_cast<IInternalKSObject2*>(&tree.Leaf()), Tree::RootId()), S_OK);
  const std::u16string text = PathOf(*source);
  CKSSimpleContext copy, levels, moved;
  ASSERT_EQ(source->CopyTo(copy), S_OK);
  ASSERT_EQ(source->CopyLevelsTo(levels), S_OK);
  for (CKSSimpleContext* target : {&copy, &levels}) {
    EXPECT_NE(target->GetLevelName(2), source->GetLevelName(2));  // a separate copy of the name
  }
  ASSERT_EQ(source->MoveTo(moved), S_OK);
  EXPECT_EQ(source->GetLevelCount(), 0);
  source.reset();
  for (CKSSimpleContext* target : {&copy, &levels, &moved}) {
    ASSERT_EQ(target->GetLevelCount(), 3);
    EXPECT_EQ(std::u16string(target->GetLevelName(2)), u"c2");
    EXPECT_EQ(target->GetLevelIds()[2], IdOf(1002));
    EXPECT_EQ(PathOf(*target), text);
  }
}

TEST_F(SimpleContextTest, SetFromContextGoesThroughTheWrapper) {
  CKSSimpleContext path;
  ASSERT_EQ(path.SetFromContext(error_, nullptr, Tree::RootId()), S_OK);
  EXPECT_EQ(path.GetLevelCount(), 1);
  EXPECT_EQ(path.GetLevelIds()[0], Tree::RootId());
  Tree tree(1);
  // A persistent object is no wrapper: it does not answer IPersistKSObject.
  EXPECT_EQ(path.SetFromContext(error_, static_cast<IInternalKSObject2*>(&tree.Leaf()), Tree::RootId()),
            E_NOINTERFACE);
}

}  // namespace
