// Updating an object's versions through the section, on a real section.
#include "EdmTestModel.h"
#include "edm/KsSectionUpdates.h"
#include "EdmModelTest.h"

#include <Com/ComPtr.h>

#include <gtest/gtest.h>

namespace {

class EdmSectionUpdatesTest : public EdmObjectModelTest {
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

  ComPtr<IKSObject> root_;
  ComPtr<EdmTestModel> model_;
};

TEST_F(EdmSectionUpdatesTest, AnObjectOrAnIdTheStoreLacksIsUpdatedAndTheSectionGoesOn) {
  ComPtr<IKSObject> folder = NewFolder(u"Updated");
  GUID id{};
  ASSERT_EQ(S_OK, folder->GetID(&id));
  const GUID absent = {0x5A1E0001, 0x0002, 0x0003, {4, 5, 6, 7, 8, 9, 10, 11}};
  for (const GUID& each : {id, absent}) {
    EXPECT_EQ(S_OK, edm::KsUpdateObjectThroughExtendedSection(model_.Get(), section_.Get(), each)) << Text();
  }
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

TEST_F(EdmSectionUpdatesTest, RefusedArguments) {
  GUID id{};
  ASSERT_EQ(S_OK, root_->GetID(&id));
  const struct Case {
    const char* what;
    IUnknown* section;
    HRESULT expected;
  } cases[] = {
      {"no section", nullptr, E_INVALIDARG},
      {"an object is no section", root_.Get(), E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, edm::KsUpdateObjectThroughExtendedSection(model_.Get(), c.section, id));
    // Without a wrapper the failure is only returned.
    EXPECT_EQ(c.expected, edm::KsUpdateObjectThroughExtendedSection(nullptr, c.section, id));
  }
}

}  // namespace
