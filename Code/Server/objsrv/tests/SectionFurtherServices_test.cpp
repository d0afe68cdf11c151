// The section's smaller services through the real section: sequence counters (the null ID standing for the
// section), the kept section text, facts about the section, queries and table views it makes, engine
// pass-throughs, and the purge of an object with its content stream that leaves the vault consistent.
#include "SectionTestSupport.h"

#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>

#include <Com/VariantValue.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineQuery.h>
#include <Engine/EngineServer.h>
#include <TestSupport/ComOut.h>

#include <array>
#include <string>

namespace {

constexpr GUID kItemClass = {0x5EC7104E, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

class SectionFurtherServices : public SectionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SectionTest::SetUp());
    ASSERT_EQ(S_OK, OpenSection(section_)) << Why();
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSInternalSection, Out(internal_)));
  }
  void TearDown() override {
    internal_.Reset();
    section_.Reset();
    SectionTest::TearDown();
  }
  ComPtr<IKSSection> section_;
  ComPtr<IKSInternalSection> internal_;
};

TEST_F(SectionFurtherServices, SequenceCountersCountPerOwnerAndTheNullIdIsTheSection) {
  GUID sectionId{};
  ComPtr<IKSObject> root;
  ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Why();
  ASSERT_EQ(S_OK, root->GetID(&sectionId));
  const BStr name(u"Invoice");
  ULONG value = 99;
  EXPECT_EQ(S_OK, internal_->get_NextSequenceNumber(GUID{}, name.Get(), &value)) << Why();
  EXPECT_EQ(1u, value);
  EXPECT_EQ(S_OK, internal_->get_NextSequenceNumber(sectionId, name.Get(), &value));
  EXPECT_EQ(2u, value);  // the same counter as the null ID's
  EXPECT_EQ(S_OK, internal_->ResetSequence(GUID{}, name.Get(), 40));
  EXPECT_EQ(S_OK, internal_->get_SequenceNumber(sectionId, name.Get(), &value));
  EXPECT_EQ(40u, value);
  const GUID other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  EXPECT_EQ(S_OK, internal_->get_NextSequenceNumber(other, name.Get(), &value));
  EXPECT_EQ(1u, value);
  EXPECT_EQ(E_INVALIDARG, internal_->get_SequenceNumber(GUID{}, nullptr, &value));
  EXPECT_EQ(E_INVALIDARG, internal_->ResetSequence(GUID{}, nullptr, 1));
}

TEST_F(SectionFurtherServices, FactsAboutTheSection) {
  BStr text;
  EXPECT_EQ(S_OK, internal_->put_SectionText(BStr(u"note").Get()));
  EXPECT_EQ(S_OK, internal_->get_SectionText(&text));
  EXPECT_EQ(u"note", std::u16string(text.View()));
  EXPECT_EQ(S_OK, internal_->put_SectionText(BStr(u"").Get()));
  EXPECT_EQ(S_OK, internal_->get_SectionText(&text));
  EXPECT_EQ(nullptr, text.Get());
  VARIANT_BOOL external = VARIANT_TRUE;
  EXPECT_EQ(S_OK, internal_->get_UsesExternalEnvironment(&external));
  EXPECT_EQ(VARIANT_FALSE, external);
  DATE moment = 1;
  EXPECT_EQ(S_OK, internal_->get_OpenMoment(&moment));
  EXPECT_EQ(0, moment);  // the present
  ComPtr<IKSAsyncErrorSink> sink;
  EXPECT_EQ(S_OK, internal_->get_AsyncErrorSink(&sink));
  EXPECT_EQ(nullptr, sink.Get());
  BStr engine, version, driver;
  EXPECT_EQ(S_OK, internal_->GetDBDriverVersionInfo(&engine, &version, &driver)) << Why();
  EXPECT_TRUE(engine.Get() && version.Get() && driver.Get());
  BStr plain, connection;
  EXPECT_EQ(S_OK, internal_->get_Path(0, &plain)) << Why();
  EXPECT_EQ(S_OK, internal_->GetFileSystemServicePath(0, &connection));
  EXPECT_EQ(plain.View(), connection.View());
}

TEST_F(SectionFurtherServices, QueriesAndTableViewsAreMadeForTheSection) {
  ComPtr<IKSObjectQuery> query;
  EXPECT_EQ(S_OK, internal_->CreateQuery(0, 0, &query)) << Why();
  EXPECT_NE(nullptr, query.Get());
  EXPECT_EQ(E_INVALIDARG, internal_->CreateQuery(0, 0, nullptr));
  ComPtr<IUnknown> view;
  ASSERT_EQ(S_OK, internal_->CreateTableViewCollection(0, &view)) << Why();
  ComPtr<IKSTableView> table;
  EXPECT_EQ(S_OK, view->QueryInterface(IID_IKSTableView, Out(table)));
  ComPtr<IKSSection7> seven;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSSection7, Out(seven)));
  EXPECT_EQ(E_INVALIDARG, seven->CreateQueryFromEngineQuery(nullptr, &query));
}

// A query made from a stored query's definition holds what the stored one holds, made anew in this section: a
// stored query of another section that this one cannot see an object of does not hand it over.
TEST_F(SectionFurtherServices, AQueryFromAStoredDefinitionHoldsItsObjectsAsThisSectionSeesThem) {
  ComPtr<IKSObject> object;
  ASSERT_EQ(S_OK, internal_->CreateObjectEx(kItemClass, 0, &object)) << Why();
  GUID id{};
  ASSERT_EQ(S_OK, object->GetID(&id));
  ComPtr<IKSObjectQuery> stored, made;
  ASSERT_EQ(S_OK, internal_->CreateQuery(1, 0, &stored)) << Why();
  ASSERT_EQ(S_OK, internal_->CreateQueryFromDefinition(stored.Get(), &made)) << Why();
  LONG storedCount = -1, madeCount = -2;
  ASSERT_EQ(S_OK, stored->get_Count(&storedCount)) << Why();
  ASSERT_EQ(S_OK, made->get_Count(&madeCount)) << Why();
  EXPECT_LT(0, storedCount);
  EXPECT_EQ(storedCount, madeCount);
  EXPECT_EQ(E_INVALIDARG, internal_->CreateQueryFromDefinition(nullptr, &made));
  EXPECT_EQ(E_INVALIDARG, internal_->CreateQueryFromDefinition(stored.Get(), nullptr));
  // The object is not committed: a second section neither sees it nor takes it over from the stored query.
  ComPtr<IKSSection> other;
  ASSERT_EQ(S_OK, OpenSection(other)) << Why();
  ComPtr<IKSInternalSection> otherInternal;
  ASSERT_EQ(S_OK, other->QueryInterface(IID_IKSInternalSection, Out(otherInternal)));
  ComPtr<IKSObjectQuery> there;
  ASSERT_EQ(S_OK, otherInternal->CreateQueryFromDefinition(stored.Get(), &there)) << Why();
  ComPtr<IKSEngineQuery> set;
  ASSERT_EQ(S_OK, there->get_EngineQuery(&set));
  LONG member = 1;
  EXPECT_EQ(S_OK, set->Contains(&id, &member));
  EXPECT_EQ(0, member);
  // Updating an object through the section leaves it as it was; an absent one is no failure.
  EXPECT_EQ(S_OK, internal_->UpdateObjectThroughSection(id)) << Why();
  const GUID absent = {0x0BADF00D, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  EXPECT_EQ(S_OK, internal_->UpdateObjectThroughSection(absent)) << Why();
  ComPtr<IKSObject> again;
  EXPECT_EQ(S_OK, section_->OpenObject(id, &again)) << Why();
}

TEST_F(SectionFurtherServices, PurgingAnObjectTakesItAndItsStreamAndLeavesTheVaultConsistent) {
  ComPtr<IKSExtendedSection> extended;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSExtendedSection, Out(extended)));
  ComPtr<IKSObject> object;
  ASSERT_EQ(S_OK, extended->CreateObjectEx(kItemClass, 0, &object)) << Why();
  GUID id{};
  ASSERT_EQ(S_OK, object->GetID(&id));
  ComPtr<IKSStreamService> streams;
  ASSERT_EQ(S_OK, extended->get_StreamService(&streams));
  ComPtr<IStream> stream;
  ASSERT_EQ(S_OK, streams->Open(id, u"CONT", 2, IID_IStream, Out(stream))) << Why();
  ASSERT_EQ(S_OK, stream->Write("content", 7, nullptr));
  stream.Reset();
  object.Reset();
  ASSERT_EQ(S_OK, internal_->PurgeObject(id)) << Why();
  EXPECT_NE(S_OK, section_->OpenObject(id, &object));
  EXPECT_NE(S_OK, streams->Open(id, u"CONT", 0, IID_IStream, Out(stream)));
  const GUID absent = {0x0BADF00D, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  EXPECT_EQ(S_OK, internal_->PurgeObject(absent));
  ASSERT_EQ(S_OK, section_->Commit());
  streams.Reset();
  extended.Reset();
  internal_.Reset();
  section_.Reset();

  ComPtr<IKSSection> later;
  ASSERT_EQ(S_OK, OpenSection(later)) << Why();
  EXPECT_NE(S_OK, later->OpenObject(id, &object));
  ComPtr<IKSWatchDog> watchDog;
  ASSERT_EQ(S_OK, later->QueryInterface(IID_IKSWatchDog, Out(watchDog)));
  ComPtr<IUnknown> sets[6];
  ASSERT_EQ(S_OK, watchDog->CheckGeneralConsistency(&sets[0], &sets[1], &sets[2], &sets[3], &sets[4], &sets[5]))
      << Why();
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    ComPtr<IKSEngineQuery> set;
    ASSERT_EQ(S_OK, sets[i]->QueryInterface(IID_IKSEngineQuery, Out(set)));
    ULONG count = 9;
    EXPECT_EQ(S_OK, set->Count(&count));
    EXPECT_EQ(0u, count);
  }
}

}  // namespace
