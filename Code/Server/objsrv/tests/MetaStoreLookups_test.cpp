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

}  // namespace
