// Last links through the real section: a document locked by another user keeps its last link.
#include "KsModelIds.h"
#include "ObjectModelTestSupport.h"

namespace {

class LastLinksTest : public ObjectModelTest {};

TEST_F(LastLinksTest, ADocumentLockedByAnotherUserKeepsItsLastLink) {
  ComPtr<IKSObject> first = NewFolder(u"First"), second = NewFolder(u"Second"), plan = NewDocument(u"Plan");
  ASSERT_EQ(S_OK, first->AddRelation(nullptr, plan.Get(), kKsDocumentContainmentLink, 1)) << Text();
  ASSERT_EQ(S_OK, second->AddRelation(nullptr, plan.Get(), kKsDocumentContainmentLink, 1)) << Text();
  ASSERT_EQ(S_OK, SetAttribute(plan.Get(), u"KSDocumentPropertySet._DOCLOCKID", VariantValue(u"bob@there").Get()))
      << Text();
  // Not the last link: the lock does not matter.
  ASSERT_EQ(S_OK, first->RemoveChild(plan.Get(), kKsDocumentContainmentLink)) << Text();
  // The last link of a document another user locked is refused, and stays.
  EXPECT_EQ(KSOM_E_BFA_OBJECT_LOCKED, second->RemoveChild(plan.Get(), kKsDocumentContainmentLink));
  LONG parents = 0;
  EXPECT_EQ(S_OK, plan->GetParentCount(kKsDocumentContainmentLink, &parents));
  EXPECT_EQ(1, parents);
}

}  // namespace
