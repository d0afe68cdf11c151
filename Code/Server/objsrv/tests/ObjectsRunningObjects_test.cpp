// The live-object cache: lookups by ID, held references and their flush, the keyed table, and the limit read
// from "ObjectsCacheDepth".
#include "CKSRunningKSObjects.h"
#include "KsProductRoot.h"
#include "ObjectsFakes.h"
#include "ObjsrvTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RunningObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    KsReadProductRoot();
  }
  void TearDown() override {
    if (cache_) cache_->Release();
  }
  void WriteLimit(DWORD type, const std::vector<BYTE>& data) {
    HKEY key = nullptr;
    std::u16string path = std::u16string(KsGetProductRoot()) + u"\\OML";
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, u"ObjectsCacheDepth", 0, type, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
  }
  CKSRunningKSObjects* MakeCache() { return cache_ = new CKSRunningKSObjects(); }
  IKSObject* FindIn(REFGUID id) {
    IKSObject* found = nullptr;
    if (cache_->Find(id, &found) != S_OK) return nullptr;
    found->Release();  // the test's objects stay alive through their own references
    return found;
  }

  CvTempStateRoot root_;
  CKSRunningKSObjects* cache_ = nullptr;
};

TEST_F(RunningObjectsTest, LimitFromRegistry) {
  struct Case {
    const char* what;
    DWORD type;
    std::vector<BYTE> data;
    ULONG limit;
  } cases[] = {
      {"four bytes", REG_DWORD, {2, 0, 0, 0}, 2},
      {"zero", REG_DWORD, {0, 0, 0, 0}, 0xFFFFFFFF},
      {"type not examined", REG_BINARY, {5, 1, 0, 0}, 0x105},
      {"shorter fills the low bytes", REG_BINARY, {7, 0}, 7},
      {"longer cannot be read", REG_BINARY, {3, 0, 0, 0, 0, 0, 0, 0}, 0xFFFFFFFF},
  };
  {
    CKSRunningKSObjects* missing = new CKSRunningKSObjects();
    EXPECT_EQ(missing->Limit(), 0xFFFFFFFFu) << "missing";
    missing->Release();
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteLimit(c.type, c.data);
    CKSRunningKSObjects* cache = new CKSRunningKSObjects();
    EXPECT_EQ(cache->Limit(), c.limit);
    cache->Release();
  }
}

// The cache keeps an uncounted pointer that the object must take back when it dies; an object that cannot be
// told of the cache would leave that pointer dangling, so it is not entered.
TEST_F(RunningObjectsTest, ObjectWithoutTheCacheHookIsNotEntered) {
  CKSRunningKSObjects* cache = MakeCache();
  bool destroyed = false;
  auto* object = new FakeObject(FakeId(0x44), &destroyed);
  object->runningHook = false;
  EXPECT_EQ(cache->Add(static_cast<IInternalKSObject2*>(object), 1), E_NOINTERFACE);
  EXPECT_EQ(cache->EntryCount(), 0u);
  EXPECT_EQ(FindIn(FakeId(0x44)), nullptr);
  EXPECT_EQ(object->refs, 1);
  object->Release();
  EXPECT_TRUE(destroyed);
}

TEST_F(RunningObjectsTest, FindRemoveAndSharedBuckets) {
  CKSRunningKSObjects* cache = MakeCache();
  // 0x12 ^ 0x34 == 0x26 == 0x26 ^ 0x00: two IDs in one bucket.
  GUID a = FakeId(0x12, 0x34), b = FakeId(0x26);
  ASSERT_EQ(CKSRunningKSObjects::BucketOf(a), CKSRunningKSObjects::BucketOf(b));
  auto* objectA = new FakeObject(a);
  auto* objectB = new FakeObject(b);
  ASSERT_EQ(cache->Add(static_cast<IInternalKSObject2*>(objectA), 0), S_OK);
  ASSERT_EQ(cache->Add(static_cast<IInternalKSObject2*>(objectB), 0), S_OK);
  EXPECT_EQ(objectA->cache, cache);
  EXPECT_EQ(FindIn(a), static_cast<IKSObject*>(objectA));
  EXPECT_EQ(FindIn(b), static_cast<IKSObject*>(objectB));
  EXPECT_EQ(objectA->refs, 1);  // not held

  IKSObject* untouched = reinterpret_cast<IKSObject*>(0x1);
  EXPECT_EQ(cache->Find(FakeId(0x99), &untouched), S_FALSE);
  EXPECT_EQ(untouched, reinterpret_cast<IKSObject*>(0x1));

  // Releasing the last reference takes the entry out.
  objectA->Release();
  EXPECT_EQ(FindIn(a), nullptr);
  EXPECT_EQ(cache->EntryCount(), 1u);
  EXPECT_EQ(cache->Remove(static_cast<IKSObject*>(objectB)), S_OK);
  EXPECT_EQ(cache->Remove(static_cast<IKSObject*>(objectB)), E_FAIL);
  objectB->cache = nullptr;
  objectB->Release();
  EXPECT_EQ(cache->EntryCount(), 0u);
}

TEST_F(RunningObjectsTest, SameObjectTwiceGivesTwoEntries) {
  CKSRunningKSObjects* cache = MakeCache();
  auto* object = new FakeObject(FakeId(1));
  cache->Add(static_cast<IInternalKSObject2*>(object), 1);
  cache->Add(static_cast<IInternalKSObject2*>(object), 0);
  EXPECT_EQ(cache->EntryCount(), 2u);
  EXPECT_EQ(object->refs, 2);  // one held entry
  EXPECT_EQ(cache->Remove(static_cast<IKSObject*>(object)), S_OK);  // the first
  EXPECT_EQ(cache->EntryCount(), 1u);
  EXPECT_EQ(FindIn(FakeId(1)), static_cast<IKSObject*>(object));
  object->refs = 1;  // the removed entry's held reference is the test's to drop
  object->Release();
  EXPECT_EQ(cache->EntryCount(), 0u);
}

TEST_F(RunningObjectsTest, FlushAtTheLimitDropsHeldReferences) {
  WriteLimit(REG_DWORD, {2, 0, 0, 0});
  CKSRunningKSObjects* cache = MakeCache();
  bool onlyCachedDied = false, usedDied = false;
  auto* onlyCached = new FakeObject(FakeId(1), &onlyCachedDied);
  auto* used = new FakeObject(FakeId(2), &usedDied);
  cache->Add(static_cast<IInternalKSObject2*>(onlyCached), 1);
  onlyCached->Release();  // the cache keeps it alive
  cache->Add(static_cast<IInternalKSObject2*>(used), 1);
  EXPECT_FALSE(onlyCachedDied);

  auto* third = new FakeObject(FakeId(3));
  ASSERT_EQ(cache->Add(static_cast<IInternalKSObject2*>(third), 0), S_OK);  // flushes first
  EXPECT_TRUE(onlyCachedDied);
  EXPECT_FALSE(usedDied);
  EXPECT_EQ(used->refs, 1);  // no longer held
  EXPECT_EQ(FindIn(FakeId(2)), static_cast<IKSObject*>(used));
  EXPECT_EQ(FindIn(FakeId(1)), nullptr);
  EXPECT_EQ(cache->EntryCount(), 2u);  // still at the limit: the next Add flushes again

  cache->FlushIfFull();
  EXPECT_EQ(cache->EntryCount(), 2u);
  used->Release();
  third->Release();
  EXPECT_EQ(cache->EntryCount(), 0u);
}

TEST_F(RunningObjectsTest, FlushSurvivesObjectsThatRemoveOthers) {
  CKSRunningKSObjects* cache = MakeCache();
  // Three objects in one bucket. The first (held) alone keeps the third (not held) alive, so releasing the
  // first takes two entries out while the flush scans the bucket; the second (held) must still be released.
  bool died[3] = {};
  FakeObject* objects[3];
  for (int i = 0; i < 3; ++i) {
    auto b = static_cast<unsigned char>(0x10 + i);
    objects[i] = new FakeObject(FakeId(b, b), &died[i]);
    cache->Add(static_cast<IInternalKSObject2*>(objects[i]), i < 2 ? 1 : 0);
  }
  ASSERT_EQ(CKSRunningKSObjects::BucketOf(FakeId(0x10, 0x10)), CKSRunningKSObjects::BucketOf(FakeId(0x12, 0x12)));
  objects[0]->keeps = static_cast<IInternalKSObject2*>(objects[2]);
  objects[0]->Release();
  objects[1]->Release();
  EXPECT_FALSE(died[2]);
  EXPECT_EQ(cache->Flush(), S_OK);
  for (bool d : died) EXPECT_TRUE(d);
  EXPECT_EQ(cache->EntryCount(), 0u);
}

TEST_F(RunningObjectsTest, KeyedTable) {
  CKSRunningKSObjects* cache = MakeCache();
  GUID id = FakeId(7), key1 = FakeId(1), key2 = FakeId(2);
  auto* first = new FakeObject(FakeId(50));
  auto* second = new FakeObject(FakeId(51));
  IUnknown* firstUnknown = static_cast<IInternalKSObject2*>(first);
  ASSERT_EQ(cache->AddKeyed(id, key1, firstUnknown), S_OK);
  EXPECT_EQ(first->refs, 2);
  EXPECT_EQ(cache->AddKeyed(id, key1, static_cast<IInternalKSObject2*>(second)), E_UNEXPECTED);
  EXPECT_EQ(second->refs, 1);
  ASSERT_EQ(cache->AddKeyed(id, key2, nullptr), S_OK);

  IUnknown* found = nullptr;
  ASSERT_EQ(cache->FindKeyed(id, key1, &found), S_OK);
  EXPECT_EQ(found, firstUnknown);
  found->Release();
  ASSERT_EQ(cache->FindKeyed(id, key2, &found), S_OK);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(cache->FindKeyed(FakeId(8), key1, &found), S_FALSE);
  EXPECT_EQ(cache->EntryCount(), 0u);  // the keyed table does not count

  cache->Flush();
  EXPECT_EQ(first->refs, 1);
  EXPECT_EQ(cache->FindKeyed(id, key1, &found), S_FALSE);
  first->Release();
  second->Release();
}

TEST_F(RunningObjectsTest, DestroyedCacheLeavesNoDanglingPointers) {
  CKSRunningKSObjects* cache = new CKSRunningKSObjects();
  bool heldDied = false;
  auto* held = new FakeObject(FakeId(1), &heldDied);
  auto* open = new FakeObject(FakeId(2));
  cache->Add(static_cast<IInternalKSObject2*>(held), 1);
  held->Release();
  cache->Add(static_cast<IInternalKSObject2*>(open), 0);
  cache->Release();
  EXPECT_TRUE(heldDied);
  EXPECT_EQ(open->cache, nullptr);
  open->Release();  // must not reach the destroyed cache
}

}  // namespace
