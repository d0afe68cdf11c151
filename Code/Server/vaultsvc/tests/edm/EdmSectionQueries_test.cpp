// Empty queries of a section made from the engine set behind a query or an object, and the refresh of an object's
// access, on a real section.
#include "EdmTestModel.h"
#include "edm/KsSectionQueries.h"
#include "EdmModelTest.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomObjectQuery.h>

#include <gtest/gtest.h>

namespace {

class EdmSectionQueriesTest : public EdmObjectModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmObjectModelTest::SetUp());
    EdmTestLoadMessages();
    ASSERT_EQ(S_OK, section_->get_RootObject(&root_));
    model_.Attach(new EdmTestModel());
    ASSERT_EQ(S_OK, model_->InitPersist(section_.Get(), root_.Get()));
  }
  void TearDown() override {
    model_.Reset();
    root_.Reset();
    EdmObjectModelTest::TearDown();
  }
  static ComPtr<IKSObjectQuery> QueryOf(IKSObject* object) {
    ComPtr<IKSObjectQuery> query;
    EXPECT_EQ(S_OK, object->GetParentsQuery(&query)) << Text();
    return query;
  }
  static LONG CountOf(IKSObjectQuery* query) {
    LONG count = -1;
    EXPECT_EQ(S_OK, query->get_Count(&count)) << Text();
    return count;
  }
  static void AddTo(IKSObjectQuery* query, IKSObject* object) {
    GUID id{};
    ASSERT_EQ(S_OK, object->GetID(&id));
    ComPtr<IKSEngineQuery> set;
    ASSERT_EQ(S_OK, query->get_EngineQuery(&set)) << Text();
    ASSERT_EQ(S_OK, set->Add(&id)) << Text();
  }
  // The made query is empty, yet a live query of the section: what is added to it is found by set algebra with
  // the section's other queries.
  void ExpectEmptyQueryOfTheSection(IKSObjectQuery* made) {
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(0, CountOf(made));
    ComPtr<IKSObject> folder = NewFolder(u"Added");
    ASSERT_NO_FATAL_FAILURE(AddTo(made, folder.Get()));
    EXPECT_EQ(1, CountOf(made));
    ComPtr<IKSInternalObjectQuery> other;
    ASSERT_EQ(S_OK, QueryOf(folder.Get())->QueryInterface(IID_IKSInternalObjectQuery,
                                                          reinterpret_cast<void**>(&other)));
    ComPtr<IKSObjectQuery> both;
    ASSERT_EQ(S_OK, made->Intersect(other.Get(), &both)) << Text();
    EXPECT_EQ(1, CountOf(both.Get()));
  }

  ComPtr<IKSObject> root_;
  ComPtr<EdmTestModel> model_;
};

TEST_F(EdmSectionQueriesTest, EmptyQueryFromTheRootFolder) {
  ComPtr<IKSObjectQuery> made;
  ASSERT_EQ(S_OK, edm::KsResolveInSectionTwoSteps(model_.Get(), section_.Get(), root_.Get(), &made))
      << WideToUtf8(EdmDescription(model_->Error()));
  ASSERT_NO_FATAL_FAILURE(ExpectEmptyQueryOfTheSection(made.Get()));
}

TEST_F(EdmSectionQueriesTest, EmptyQueryFromAQueryWithMembers) {
  ComPtr<IKSObject> first = NewFolder(u"First");
  ComPtr<IKSObject> second = NewDocument(u"Second");
  ComPtr<IKSObjectQuery> members = QueryOf(first.Get());
  ASSERT_NO_FATAL_FAILURE(AddTo(members.Get(), second.Get()));
  ASSERT_EQ(2, CountOf(members.Get()));
  ComPtr<IKSObjectQuery> made;
  ASSERT_EQ(S_OK, edm::KsResolveInSection(model_.Get(), section_.Get(), members.Get(), &made))
      << WideToUtf8(EdmDescription(model_->Error()));
  ASSERT_NO_FATAL_FAILURE(ExpectEmptyQueryOfTheSection(made.Get()));
  EXPECT_EQ(2, CountOf(members.Get())) << "the given query is left as it was";
}

TEST_F(EdmSectionQueriesTest, RefusedArguments) {
  ComPtr<IKSObjectQuery> rootQuery = QueryOf(root_.Get());
  ComPtr<IKSObjectQuery> made;
  struct Case {
    const char* what;
    bool twoSteps;
    IUnknown* section;
    IUnknown* start;
    IKSObjectQuery** out;
    HRESULT expected;
  } cases[] = {
      {"no out pointer", false, section_.Get(), rootQuery.Get(), nullptr, E_POINTER},
      {"no out pointer, from an object", true, section_.Get(), root_.Get(), nullptr, E_POINTER},
      {"no section", false, nullptr, rootQuery.Get(), &made, E_INVALIDARG},
      {"no query", false, section_.Get(), nullptr, &made, E_INVALIDARG},
      {"no object", true, section_.Get(), nullptr, &made, E_INVALIDARG},
      {"an object is no query", false, section_.Get(), root_.Get(), &made, E_NOINTERFACE},
      {"a query is no object", true, section_.Get(), rootQuery.Get(), &made, E_NOINTERFACE},
      {"a query is no section", false, rootQuery.Get(), rootQuery.Get(), &made, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model_->Error().ClearErrorInfo();
    const HRESULT hr = c.twoSteps ? edm::KsResolveInSectionTwoSteps(model_.Get(), c.section, c.start, c.out)
                                  : edm::KsResolveInSection(model_.Get(), c.section, c.start, c.out);
    EXPECT_EQ(c.expected, hr);
    EXPECT_EQ(nullptr, made.Get());
    // Without a wrapper the failure is only returned.
    EXPECT_EQ(c.expected, c.twoSteps ? edm::KsResolveInSectionTwoSteps(nullptr, c.section, c.start, c.out)
                                     : edm::KsResolveInSection(nullptr, c.section, c.start, c.out));
  }
}

TEST_F(EdmSectionQueriesTest, RefreshOfAnObjectsAccess) {
  ComPtr<IKSObject> folder = NewFolder(u"Refreshed");
  struct Case {
    const char* what;
    IUnknown* object;
    HRESULT expected;
  } cases[] = {
      {"a persistent object", folder.Get(), S_OK},
      {"the root object", root_.Get(), S_OK},
      {"a section is no object", section_.Get(), E_NOINTERFACE},
      {"no object", nullptr, E_POINTER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, model_->CallObjectMethod91(c.object)) << WideToUtf8(EdmDescription(model_->Error()));
  }
  // The refreshed object still serves its caller.
  BStr name;
  ASSERT_EQ(S_OK, folder->GetDisplayName(&name)) << Text();
  EXPECT_EQ(u"Refreshed", std::u16string(name.View()));
}

}  // namespace
