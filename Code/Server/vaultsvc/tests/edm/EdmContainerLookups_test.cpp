// The documents a folder holds, of the folder alone or of its sub-tree, with or without hybrid parts, on a real
// section.
#include "EdmTestModel.h"
#include "edm/KsContainerLookups.h"
#include "KsModelIds.h"
#include "EdmModelTest.h"

#include <Base/WideString.h>
#include <Com/ComPtr.h>
#include <Engine/EngineLinks.h>
#include <objsrv/KsomObjectQuery.h>

#include <gtest/gtest.h>

namespace {

// Top holds the documents A and B and the folder Sub; Sub holds C and the folder Deep; Deep holds D. B holds the
// part P over the hybrid link (P is filed in no folder). Empty holds nothing.
class EdmContainerLookupsTest : public EdmObjectModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmObjectModelTest::SetUp());
    EdmTestLoadMessages();
    ASSERT_EQ(S_OK, section_->get_RootObject(&root_));
    model_.Attach(new EdmTestModel());
    ASSERT_EQ(S_OK, model_->InitPersist(section_.Get(), root_.Get()));
    top_ = NewFolder(u"Top");
    sub_ = NewFolder(u"Sub");
    deep_ = NewFolder(u"Deep");
    empty_ = NewFolder(u"Empty");
    ComPtr<IKSObject> b = NewDocument(u"B");
    ASSERT_NO_FATAL_FAILURE(File(root_.Get(), top_.Get(), kKsFolderContainmentLink));
    ASSERT_NO_FATAL_FAILURE(File(root_.Get(), empty_.Get(), kKsFolderContainmentLink));
    ASSERT_NO_FATAL_FAILURE(File(top_.Get(), sub_.Get(), kKsFolderContainmentLink));
    ASSERT_NO_FATAL_FAILURE(File(sub_.Get(), deep_.Get(), kKsFolderContainmentLink));
    ASSERT_NO_FATAL_FAILURE(File(top_.Get(), NewDocument(u"A").Get(), kKsDocumentContainmentLink));
    ASSERT_NO_FATAL_FAILURE(File(top_.Get(), b.Get(), kKsDocumentContainmentLink));
    ASSERT_NO_FATAL_FAILURE(File(sub_.Get(), NewDocument(u"C").Get(), kKsDocumentContainmentLink));
    ASSERT_NO_FATAL_FAILURE(File(deep_.Get(), NewDocument(u"D").Get(), kKsDocumentContainmentLink));
    ASSERT_NO_FATAL_FAILURE(File(b.Get(), NewDocument(u"P").Get(), kKsRelatedItemLink));
  }
  void TearDown() override {
    top_.Reset();
    sub_.Reset();
    deep_.Reset();
    empty_.Reset();
    model_.Reset();
    root_.Reset();
    EdmObjectModelTest::TearDown();
  }
  static void File(IKSObject* parent, IKSObject* child, const GUID& link) {
    ASSERT_NE(nullptr, child);
    ASSERT_EQ(S_OK, parent->AddRelation(nullptr, child, link, 0)) << Text();
  }
  std::string WrapperText() { return WideToUtf8(EdmDescription(model_->Error())); }

  ComPtr<IKSObject> root_, top_, sub_, deep_, empty_;
  ComPtr<EdmTestModel> model_;
};

TEST_F(EdmContainerLookupsTest, DocumentsOfAFolderAndItsSubtree) {
  struct Case {
    const char* what;
    IKSObject* folder;
    bool recursive;
    bool hybrid;
    LONG expected;
  } cases[] = {
      {"the folder's own documents", top_.Get(), false, false, 2},
      {"the whole sub-tree, two levels down", top_.Get(), true, false, 4},
      {"a sub-folder's own documents", sub_.Get(), false, false, 1},
      {"a sub-folder's sub-tree; the folders above are not reached", sub_.Get(), true, false, 2},
      {"the innermost folder's sub-tree is its own documents", deep_.Get(), true, false, 1},
      {"with the hybrid link the part is included", top_.Get(), false, true, 3},
      {"the sub-tree with the hybrid link", top_.Get(), true, true, 5},
      {"a folder whose documents have no parts", sub_.Get(), true, true, 2},
      {"an empty folder", empty_.Get(), false, false, 0},
      {"an empty folder's sub-tree with parts", empty_.Get(), true, true, 0},
  };
  for (const Case& c : cases) {
    for (const bool allContexts : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (allContexts ? ", all contexts" : ", the section's context"));
      ComPtr<IKSObjectQuery> documents;
      ASSERT_EQ(S_OK, edm::KsLookupInContainer(model_.Get(), c.folder, c.recursive, allContexts, &kKsFolderContainmentLink,
                                               &kKsDocumentContainmentLink, c.hybrid ? &kKsRelatedItemLink : nullptr, &documents))
          << WrapperText();
      ASSERT_NE(nullptr, documents.Get());
      LONG count = -1;
      ASSERT_EQ(S_OK, documents->get_Count(&count)) << Text();
      EXPECT_EQ(c.expected, count);
    }
  }
}

TEST_F(EdmContainerLookupsTest, RefusedArguments) {
  ComPtr<IKSObjectQuery> documents;
  struct Case {
    const char* what;
    IKSObject* folder;
    const GUID* folderLink;
    const GUID* documentLink;
    IKSObjectQuery** out;
    HRESULT expected;
  } cases[] = {
      {"no out pointer", top_.Get(), &kKsFolderContainmentLink, &kKsDocumentContainmentLink, nullptr, E_POINTER},
      {"no out pointer and no folder", nullptr, &kKsFolderContainmentLink, &kKsDocumentContainmentLink, nullptr, E_POINTER},
      {"no folder", nullptr, &kKsFolderContainmentLink, &kKsDocumentContainmentLink, &documents, E_INVALIDARG},
      {"no folder link", top_.Get(), nullptr, &kKsDocumentContainmentLink, &documents, E_INVALIDARG},
      {"no document link", top_.Get(), &kKsFolderContainmentLink, nullptr, &documents, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model_->Error().ClearErrorInfo();
    EXPECT_EQ(c.expected, edm::KsLookupInContainer(model_.Get(), c.folder, true, false, c.folderLink,
                                                   c.documentLink, &kKsRelatedItemLink, c.out));
    EXPECT_EQ(nullptr, documents.Get());
    // Without a wrapper the failure is only returned.
    EXPECT_EQ(c.expected, edm::KsLookupInContainer(nullptr, c.folder, true, false, c.folderLink, c.documentLink,
                                                   &kKsRelatedItemLink, c.out));
    EXPECT_EQ(nullptr, documents.Get());
  }
}

// A folder filed below its own sub-tree: the walk ends once a level brings no new folder, and every document of
// the cycle is counted once, from wherever the walk starts.
TEST_F(EdmContainerLookupsTest, ACycleOfFolderLinksEndsTheWalk) {
  ASSERT_NO_FATAL_FAILURE(File(deep_.Get(), top_.Get(), kKsFolderContainmentLink));
  for (IKSObject* start : {top_.Get(), deep_.Get()}) {
    for (const bool allContexts : {false, true}) {
      SCOPED_TRACE(allContexts ? "all contexts" : "the section's context");
      ComPtr<IKSObjectQuery> documents;
      ASSERT_EQ(S_OK, edm::KsLookupInContainer(model_.Get(), start, true, allContexts, &kKsFolderContainmentLink,
                                               &kKsDocumentContainmentLink, nullptr, &documents))
          << WrapperText();
      LONG count = -1;
      ASSERT_EQ(S_OK, documents->get_Count(&count)) << Text();
      EXPECT_EQ(4, count);
    }
  }
}

}  // namespace
