// Folders of field-path levels: one object takes its level's icon; a level's icon reaches every folder filed
// under it, over as many link batches as there are; a level's values become new folders below a parent.
#include "CKSError.h"
#include "KsLevelFolders.h"
#include "KsLevelIcons.h"
#include "LevelFakes.h"
#include "ObjsrvTestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr char16_t kIconPath[] = u"KSFSOBJECTPROPERTYSET._ICONINDEX";
constexpr char16_t kLevelIconPath[] = u"KSCOMPLEXLOOKUPLISTLEVELPROPERTYSET._ICONINDEX";
constexpr char16_t kDefinitionPath[] = u"%X04750740ED4F11D0B37E000000000000*";
constexpr char16_t kClassPath[] = u"*class%.CommonPropertySet._INTERNALNAME";

IUnknown* Unk(FakeObject* object) { return static_cast<IInternalKSObject2*>(object); }

TEST(LevelIconsTest, ObjectTakesItsLevelsIcon) {
  KsTestAttach();
  CvTempStateRoot root;
  FakeLevel level;
  level.icon = 12;
  FakeItem item;
  FakeObject* object = new FakeObject(FakeId(1));
  CKSError error;
  EXPECT_EQ(KsSetObjectIconIndex(error, Unk(object), static_cast<IKSComplexLookupListLevel*>(&level)),
            KSOM_E_OBJECTNOTLOADED);
  object->item = static_cast<IKSItem*>(&item);
  EXPECT_EQ(KsSetObjectIconIndex(error, Unk(object), static_cast<IKSComplexLookupListLevel*>(&level)), S_OK);
  const VARIANT& written = item.attributes[kIconPath].v;
  EXPECT_EQ(written.vt, VT_I4);
  EXPECT_EQ(written.lVal, 12);
  EXPECT_EQ(item.refs, 1);
  object->Release();
}

TEST(LevelIconsTest, LevelIconReachesEveryFolderUnderIt) {
  KsTestAttach();
  CvTempStateRoot root;
  struct Case {
    const char* what;
    LONG icon;
    FakeValue definition;
    FakeValue levelIcon;
    HRESULT hr;
    VARTYPE writtenType;
    LONG writtenIcon;
  } cases[] = {
      {"explicit icon: the level's is not read", 7, FakeValue::Text(u"{KIND}"), FakeValue::Text(u"x"), S_OK, VT_I4, 7},
      {"the level's own", -1, FakeValue::Text(u"{KIND}"), FakeValue::Long(5), S_OK, VT_I4, 5},
      {"the level's own, unset", -1, FakeValue::Text(u"{KIND}"), FakeValue::Null(), S_OK, VT_NULL, 0},
      {"the level's own of another type", -1, FakeValue::Text(u"{KIND}"), FakeValue::Text(u"x"), E_UNEXPECTED, VT_EMPTY, 0},
      {"definition ID not a text", 7, FakeValue::Long(1), FakeValue::Long(5), E_UNEXPECTED, VT_EMPTY, 0},
      {"malformed definition ID", 7, FakeValue::Text(u"{BAD}"), FakeValue::Long(5), KSOM_E_INVALIDLONGID, VT_EMPTY, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSection section;
    section.idsByText[u"{KIND}"] = FakeId(9);
    FakeItemService service;
    section.itemService = static_cast<IKSCompoundItemService*>(&service);
    FakeItem folder;
    folder.attributes[kClassPath] = FakeValue::Text(u"KSFolder");
    FakeItem document;
    document.attributes[kClassPath] = FakeValue::Text(u"KSDocument");
    service.items = {{FakeId(1), &folder}, {FakeId(2), &document}};
    FakeItem levelItem;
    levelItem.attributes[kDefinitionPath] = c.definition;
    levelItem.attributes[kLevelIconPath] = c.levelIcon;
    for (int i = 0; i < 300; ++i) levelItem.parents.push_back(FakeId(i % 2 ? 2 : 1));
    FakeObject* level = new FakeObject(FakeId(3));
    level->item = static_cast<IKSItem*>(&levelItem);

    CKSError error;
    EXPECT_EQ(KsApplyLevelIconIndex(error, static_cast<IKSInternalSection*>(&section), Unk(level), c.icon), c.hr);
    EXPECT_TRUE(document.writes.empty());
    if (c.hr == S_OK) {
      EXPECT_EQ(levelItem.enumeratedKind, FakeId(9));
      EXPECT_EQ(levelItem.batches, (std::vector<ULONG>{256, 44, 0}));
      EXPECT_EQ(folder.writes.size(), 150u);
      if (c.writtenType == VT_I4) {
        EXPECT_EQ(folder.attributes[kIconPath].v.lVal, c.writtenIcon);
      } else {
        EXPECT_EQ(folder.attributes.count(kIconPath), 0u);  // cleared; a folder without one does not stop the walk
      }
    } else {
      EXPECT_TRUE(folder.writes.empty());
    }
    EXPECT_EQ(folder.refs, 1);
    EXPECT_EQ(levelItem.refs, 1);
    EXPECT_EQ(service.refs, 1);
    level->Release();
  }
}

}  // namespace

namespace {

TEST(LevelFoldersTest, OneFolderPerValueLinkedOnlyWhenAllAreMade) {
  KsTestAttach();
  CvTempStateRoot root;
  struct Case {
    const char* what;
    std::vector<FakeValue> values;
    BOOL copyIcon;
    HRESULT createResult;
    HRESULT hr;
  } cases[] = {
      {"two values, in row order", {FakeValue::Text(u"A"), FakeValue::Text(u"B")}, FALSE, S_OK, S_OK},
      {"with the level's icon", {FakeValue::Text(u"A")}, TRUE, S_OK, S_OK},
      {"a value that is no text", {FakeValue::Text(u"A"), FakeValue::Long(3)}, FALSE, S_OK, E_UNEXPECTED},
      {"creation refused", {FakeValue::Text(u"A")}, FALSE, E_ACCESSDENIED, E_ACCESSDENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSection section;
    FakeChildWrapper wrapper;
    FakeItem item;
    section.createResult = c.createResult;
    section.createdWrapper = &wrapper;
    section.createdItem = static_cast<IKSItem*>(&item);
    FakeLevel level;
    level.icon = 4;
    level.values = c.values;
    FakeObject* parent = new FakeObject(FakeId(50));
    FakeClass cls;
    parent->section = static_cast<IKSInternalSection*>(&section);
    parent->cls = static_cast<IKSClass*>(&cls);

    CKSError error;
    EXPECT_EQ(KsCreateLevelFolders(error, static_cast<IKSComplexLookupListLevel*>(&level), Unk(parent),
                                   FakeId(60), 1, c.copyIcon),
              c.hr);
    if (c.hr == S_OK) {
      ASSERT_EQ(parent->linkedChildren.size(), c.values.size());
      for (size_t i = 0; i < c.values.size(); ++i) {
        EXPECT_EQ(parent->linkedChildren[i], Unk(section.created[i]));
        EXPECT_EQ(section.created[i]->displayName, std::u16string(c.values[i].v.bstrVal));
        EXPECT_EQ(wrapper.boundTo[i], Unk(parent));
        EXPECT_EQ(section.createdOfClass[i], static_cast<IDispatch*>(static_cast<IKSClass*>(&cls)));
      }
      EXPECT_EQ(item.writes.size(), c.copyIcon ? c.values.size() : 0u);
    } else {
      EXPECT_TRUE(parent->linkedChildren.empty());
    }
    for (FakeObject* made : section.created) EXPECT_EQ(made->refs, 1);
    EXPECT_EQ(cls.refs, 1);
    EXPECT_EQ(section.refs, 1);
    parent->Release();
  }
}

}  // namespace
