// Looking up the schema by internal name within a section's unit of work, over the real section and engine: the
// section keeps what its meta objects found (while a client holds it from outside, as its object cache does),
// and every change that gives a name another answer is seen by the next lookup.
#include "KsModelIds.h"
#include "SectionTestSupport.h"

#include <Com/OleAuto.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace {

class MetaStoreLookupsTest : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(S_OK, OpenSection(section_)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore_)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IExternalConnection> connection;
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IExternalConnection, reinterpret_cast<void**>(&connection)));
    connection->AddConnection(EXTCONN_STRONG, 0);
    held_ = connection;
  }
  void TearDown() override {
    if (held_) held_->ReleaseConnection(EXTCONN_STRONG, 0, FALSE);
    held_.Reset();
    metaStore_.Reset();
    section_.Reset();
    SectionTest::TearDown();
  }

  static ComPtr<IKSObject> PersistentOf(IUnknown* wrapper) {
    ComPtr<IPersistKSObject> persist;
    ComPtr<IUnknown> object;
    ComPtr<IKSObject> persistent;
    EXPECT_EQ(S_OK, wrapper->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    if (persist) {
      EXPECT_EQ(S_OK, persist->GetPersistentObject(&object));
    }
    if (object) {
      EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&persistent)));
    }
    return persistent;
  }

  static GUID IdOf(IUnknown* wrapper) {
    GUID id{};
    if (ComPtr<IKSObject> object = PersistentOf(wrapper)) {
      EXPECT_EQ(S_OK, object->GetID(&id));
    }
    return id;
  }

  // The ID of the class named name, or none (GUID_NULL) when the meta store answers that there is none.
  GUID ClassNamed(const char16_t* name) {
    ComPtr<IKSClass> cls;
    const HRESULT hr = metaStore_->GetClass(BStr(name).Get(), &cls);
    if (hr == KSOM_E_KSCLASSNOTFOUND) return GUID{};
    EXPECT_EQ(S_OK, hr) << WideToUtf8(KsTestThreadErrorText());
    return cls ? IdOf(cls.Get()) : GUID{};
  }

  // A section of its own, held from outside as a client holds it (so that it keeps what it looks up), and its
  // meta store; the fixture's own section and meta store are the first ones.
  struct Unit {
    ~Unit() {
      if (held) held->ReleaseConnection(EXTCONN_STRONG, 0, FALSE);
    }
    ComPtr<IKSSection> section;
    ComPtr<IKSMetaStore> metaStore;
    ComPtr<IExternalConnection> held;
  };
  void Begin(Unit* unit) {
    ASSERT_EQ(S_OK, OpenSection(unit->section)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, unit->section->get_MetaStore(&unit->metaStore)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK,
              unit->section->QueryInterface(IID_IExternalConnection, reinterpret_cast<void**>(&unit->held)));
    unit->held->AddConnection(EXTCONN_STRONG, 0);
  }
  // Ends the unit's transaction: committed when commit, else aborted.
  static void End(Unit* unit, bool commit) {
    if (!unit->section) return;
    EXPECT_EQ(S_OK, commit ? unit->section->Commit() : unit->section->Abort()) << WideToUtf8(KsTestThreadErrorText());
    if (unit->held) unit->held->ReleaseConnection(EXTCONN_STRONG, 0, FALSE);
    unit->held.Reset();
    unit->metaStore.Reset();
    unit->section.Reset();
  }
  // The ID of the class named name as metaStore finds it, or none; asked twice, so that the second answer comes
  // from what the first kept, and both must agree.
  static GUID ClassIn(IKSMetaStore* metaStore, const char16_t* name) {
    GUID ids[2]{};
    for (GUID& id : ids) {
      ComPtr<IKSClass> cls;
      const HRESULT hr = metaStore->GetClass(BStr(name).Get(), &cls);
      if (hr == KSOM_E_KSCLASSNOTFOUND) continue;
      EXPECT_EQ(S_OK, hr) << WideToUtf8(KsTestThreadErrorText());
      if (cls) id = IdOf(cls.Get());
    }
    EXPECT_EQ(ids[0], ids[1]) << WideToUtf8(name);
    return ids[0];
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSMetaStore> metaStore_;
  ComPtr<IExternalConnection> held_;
};

TEST_F(MetaStoreLookupsTest, EachLookupByNameFindsTheSchemaAsItIsNow) {
  ComPtr<IKSClass> memo, other;
  ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"Memo").Get(), &memo)) << WideToUtf8(KsTestThreadErrorText());
  const GUID memoId = IdOf(memo.Get());
  GUID otherId{};
  const struct {
    const char* change;
    std::function<void()> make;
    std::vector<std::pair<const char16_t*, const GUID*>> found;  // a name and the class it names (null: none)
  } cases[] = {
      {"none", [] {}, {{u"Memo", &memoId}, {u"Note", nullptr}}},
      {"the class renamed",
       [&] { ASSERT_EQ(S_OK, PersistentOf(memo.Get())->PutInternalName(BStr(u"Note").Get())); },
       {{u"Memo", nullptr}, {u"Note", &memoId}}},
      {"its link to the meta store ended",
       [&] {
         ASSERT_EQ(S_OK, PersistentOf(metaStore_.Get())->RemoveChild(PersistentOf(memo.Get()).Get(), kKsClassesLink))
             << WideToUtf8(KsTestThreadErrorText());
       },
       {{u"Note", nullptr}}},
      {"another class made with the name",
       [&] {
         ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"Note").Get(), &other)) << WideToUtf8(KsTestThreadErrorText());
         otherId = IdOf(other.Get());
       },
       {{u"Note", &otherId}, {u"Memo", nullptr}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    c.make();
    if (HasFatalFailure()) return;
    // Twice each: the second lookup is answered from what the first kept.
    for (int round = 0; round < 2; ++round) {
      for (const auto& [name, id] : c.found) {
        EXPECT_EQ(id ? *id : GUID{}, ClassNamed(name)) << WideToUtf8(name) << " round " << round;
      }
    }
  }
}

// Every section of the data store looks the schema up as its own transaction sees it: a class another section
// made, renamed or removed is found (or not) by the next section once that change committed, by a section at work
// meanwhile only as it was committed, and a class made in a transaction that never commits is seen by that
// transaction alone.
TEST_F(MetaStoreLookupsTest, LookupsOfEachSectionFollowWhatOtherSectionsCommitted) {
  // The fixture's own section plays no part.
  held_->ReleaseConnection(EXTCONN_STRONG, 0, FALSE);
  held_.Reset();
  metaStore_.Reset();
  section_.Reset();
  GUID memoId{}, draftId{};
  const GUID none{};
  const struct {
    const char* change;
    std::function<void(IKSMetaStore*)> make;  // in the writing section
    bool commit;
    // A name and the class it names (GUID_NULL: none) in the writing section after the change, in a section at
    // work meanwhile, and in a section begun after the writer ended.
    std::vector<std::tuple<const char16_t*, const GUID*, const GUID*, const GUID*>> found;
  } cases[] = {
      {"a class made",
       [&](IKSMetaStore* meta) {
         ComPtr<IKSClass> made;
         ASSERT_EQ(S_OK, meta->AddClass(BStr(u"Memo").Get(), &made)) << WideToUtf8(KsTestThreadErrorText());
         memoId = IdOf(made.Get());
       },
       true,
       {{u"Memo", &memoId, &none, &memoId}}},
      {"the class renamed",
       [&](IKSMetaStore* meta) {
         ComPtr<IKSClass> cls;
         ASSERT_EQ(S_OK, meta->GetClass(BStr(u"Memo").Get(), &cls)) << WideToUtf8(KsTestThreadErrorText());
         ASSERT_EQ(S_OK, PersistentOf(cls.Get())->PutInternalName(BStr(u"Note").Get()));
       },
       true,
       {{u"Memo", &none, &memoId, &none}, {u"Note", &memoId, &none, &memoId}}},
      {"a class made and the transaction aborted",
       [&](IKSMetaStore* meta) {
         ComPtr<IKSClass> made;
         ASSERT_EQ(S_OK, meta->AddClass(BStr(u"Draft").Get(), &made)) << WideToUtf8(KsTestThreadErrorText());
         draftId = IdOf(made.Get());
       },
       false,
       {{u"Draft", &draftId, &none, &none}}},
      {"the class's link to the meta store ended",
       [&](IKSMetaStore* meta) {
         ComPtr<IKSClass> cls;
         ASSERT_EQ(S_OK, meta->GetClass(BStr(u"Note").Get(), &cls)) << WideToUtf8(KsTestThreadErrorText());
         ASSERT_EQ(S_OK, PersistentOf(meta)->RemoveChild(PersistentOf(cls.Get()).Get(), kKsClassesLink))
             << WideToUtf8(KsTestThreadErrorText());
       },
       true,
       {{u"Note", &none, &memoId, &none}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    // Every name is looked up before the change too, by a section that ends before the change commits.
    Unit before, writer, meanwhile, after;
    ASSERT_NO_FATAL_FAILURE(Begin(&before));
    for (const auto& entry : c.found) ClassIn(before.metaStore.Get(), std::get<0>(entry));
    End(&before, false);
    ASSERT_NO_FATAL_FAILURE(Begin(&writer));
    ASSERT_NO_FATAL_FAILURE(Begin(&meanwhile));
    c.make(writer.metaStore.Get());
    if (HasFatalFailure()) return;
    for (const auto& [name, inWriter, inMeanwhile, inAfter] : c.found) {
      EXPECT_EQ(*inWriter, ClassIn(writer.metaStore.Get(), name)) << WideToUtf8(name) << " writer";
      EXPECT_EQ(*inMeanwhile, ClassIn(meanwhile.metaStore.Get(), name)) << WideToUtf8(name) << " meanwhile";
    }
    End(&meanwhile, false);
    End(&writer, c.commit);
    ASSERT_NO_FATAL_FAILURE(Begin(&after));
    for (const auto& [name, inWriter, inMeanwhile, inAfter] : c.found) {
      EXPECT_EQ(*inAfter, ClassIn(after.metaStore.Get(), name)) << WideToUtf8(name) << " after";
    }
    End(&after, false);
  }
}

}  // namespace
