// Enclosure links through the real section: an assignment's link is added on an enclosure and on the objects
// below it over its class's enclosure link role, except below an object that refuses to inherit; adding or
// removing twice is no failure.
#include "ObjectModelTestSupport.h"

#include "CKSObject.h"
#include "KsModelIds.h"

#include <Com/ErrorInfo.h>

#include <algorithm>

namespace {

class EnclosureLinksTest : public ObjectModelTest {
 protected:
  void SetUp() override {
    ObjectModelTest::SetUp();
    if (HasFatalFailure()) return;
    ComPtr<IKSRoleBasedSecuredClass> secured = As<IKSRoleBasedSecuredClass>(folderClass_.Get(),
                                                                             IID_IKSRoleBasedSecuredClass);
    ASSERT_EQ(S_OK, secured->put_EnclosureLinkRole(BStr(u"{C4800880-716F-11D1-B47B-000000000000}"))) << Text();
    a_ = NewFolder(u"A");
    b_ = NewFolder(u"B");
    c_ = NewFolder(u"C");
    d_ = NewFolder(u"D");
    ASSERT_EQ(S_OK, a_->AddRelation(nullptr, b_.Get(), kKsFolderContainmentLink, 1)) << Text();
    ASSERT_EQ(S_OK, a_->AddRelation(nullptr, c_.Get(), kKsFolderContainmentLink, 1)) << Text();
    ASSERT_EQ(S_OK, c_->AddRelation(nullptr, d_.Get(), kKsFolderContainmentLink, 1)) << Text();
    assigned_ = NewDocument(u"Assigned");
    assignment_ = NewDocument(u"Assignment");
  }
  bool Carries(IKSObject* object) {
    CKSObject* enclosure = KsObjectOf(object);
    GUID link = IdOf(assignment_.Get());
    LONG present = 0;
    EXPECT_EQ(S_OK, enclosure->EngineItem()->HasLink(&link, IdOf(assigned_.Get()), kKsEnclosureAssignmentLink, 1, 1, 1,
                                                     const_cast<GUID*>(enclosure->ContextPath().GetLevelIds()),
                                                     &present));
    return present != 0;
  }
  ComPtr<IKSObject> a_, b_, c_, d_, assigned_, assignment_;
};

TEST_F(EnclosureLinksTest, AssignmentsReachTheObjectsThatInheritAndLeaveThemAgain) {
  // C refuses to inherit: neither it nor D below it follow A.
  CKSObject* c = KsObjectOf(c_.Get());
  VARIANT refuse;
  VariantInit(&refuse);
  refuse.vt = VT_BOOL;
  refuse.boolVal = VARIANT_FALSE;
  ASSERT_EQ(S_OK, c->EngineItem()->SetAttribute(BStr(u"__INHERITFROMPARENT"), 1, 1,
                                                const_cast<GUID*>(c->ContextPath().GetLevelIds()), refuse));
  CKSObject* a = KsObjectOf(a_.Get());
  std::vector<GUID> inheriting;
  ASSERT_EQ(S_OK, a->FindInheritingChildren(a->EngineItem(), kKsFolderContainmentLink, 1, a->ContextPath().GetLevelIds(),
                                            &inheriting));
  EXPECT_EQ(std::vector<GUID>{IdOf(b_.Get())}, inheriting);

  const GUID assigned = IdOf(assigned_.Get()), assignment = IdOf(assignment_.Get());
  ASSERT_EQ(S_OK, a->ReplaceEnclosureLinks(false, assigned, assignment)) << Text();
  ASSERT_EQ(S_OK, a->ReplaceEnclosureLinks(false, assigned, assignment)) << Text();  // there already
  struct Case {
    const char* name;
    IKSObject* object;
    bool carries;
  } cases[] = {{"the enclosure", a_.Get(), true},
               {"an object that inherits", b_.Get(), true},
               {"an object that refuses", c_.Get(), false},
               {"an object below one that refuses", d_.Get(), false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.carries, Carries(k.object));
  }
  ComPtr<IKSObject> linked;
  ASSERT_EQ(S_OK, a->OpenSingleLinkedObject(assignment_.Get(), &linked)) << Text();
  EXPECT_EQ(assigned, IdOf(linked.Get()));

  ASSERT_EQ(S_OK, a->ReplaceEnclosureLinks(true, assigned, assignment)) << Text();
  EXPECT_FALSE(Carries(a_.Get()));
  EXPECT_FALSE(Carries(b_.Get()));
  // Removing what is gone already succeeds and leaves no error behind.
  ASSERT_EQ(S_OK, a->ReplaceEnclosureLinks(true, assigned, assignment)) << Text();
  ComPtr<IErrorInfo> left;
  EXPECT_EQ(S_FALSE, GetErrorInfo(0, &left));
  EXPECT_EQ(E_UNEXPECTED, a->OpenSingleLinkedObject(assignment_.Get(), &linked));
}

}  // namespace
