// The model base's privilege checks (on stand-ins of the object layer that answer what the test sets, so refusals
// can be shown), the object whose privileges govern the section's current context, the waiting lists that hold a
// document, and engine locks taken through model objects (the last two on a real section).
#include "EdmModelTest.h"
#include "edm/KsObjectLocks.h"
#include "SchemaFakes.h"

#include <Engine/EngineCodes.h>
#include <objsrv/KsomErrors.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr HRESULT kRefused = CV_HR(0x80042010);  // any code of the caller's

class EdmPrivilegesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EdmTestLoadMessages();
    object_ = new FakeObject(FakeId(1));
    other_ = new FakeObject(FakeId(2));
    model_ = new EdmTestModel();
    ASSERT_EQ(S_OK, model_->InitPersist(static_cast<IKSInternalSection*>(&section_), object_->AsObject()));
  }
  void TearDown() override {
    model_->Release();
    other_->Release();
    object_->Release();
  }
  FakeSection section_;
  FakeObject* object_ = nullptr;
  FakeObject* other_ = nullptr;
  EdmTestModel* model_ = nullptr;
};

TEST_F(EdmPrivilegesTest, RefusalsRaiseTheCallersCodeAndNameThePlainPrivilege) {
  struct Case {
    const char* what;
    std::function<HRESULT()> check;
    FakeObject* asked;
    bool namesPrivilege;
  };
  EdmTestModel* model = model_;
  FakeObject* other = other_;
  const Case cases[] = {
      {"on the bound object", [=] { return model->CheckPrivilege(u"_DOCUMENT_EDIT", 0, kRefused); }, object_, true},
      {"on another object",
       [=] { return model->CheckPrivilegeOn(other->AsObject(), u"_DOCUMENT_EDIT", 0, kRefused); }, other_, true},
      {"in a context",
       [=] { return model->CheckPrivilegeInContext(other->AsObject(), u"_DOCUMENT_EDIT", 0, other->AsObject(),
                                                   kRefused); },
       other_, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.asked->lastPrivilege.clear();
    c.asked->privilegeGranted = VARIANT_TRUE;
    EXPECT_EQ(S_OK, c.check());
    EXPECT_EQ(u"_DOCUMENT_EDIT", c.asked->lastPrivilege);
    c.asked->privilegeGranted = VARIANT_FALSE;
    EXPECT_EQ(kRefused, c.check());
    const std::u16string description = EdmDescription(model_->Error());
    EXPECT_EQ(c.namesPrivilege, description.ends_with(u" ; _DOCUMENT_EDIT")) << WideToUtf8(description);
    EXPECT_TRUE(description.starts_with(u"Document '???' is already under revision")) << WideToUtf8(description);
  }
  // The context goes to the object layer as an object qualifier.
  EXPECT_EQ(VT_UNKNOWN, other_->lastContextType);

  int granted = -1;
  object_->privilegeGranted = VARIANT_TRUE;
  EXPECT_EQ(S_OK, model_->IsPrivilegeGranted(u"_DOCUMENT_EDIT", 0, &granted));
  EXPECT_EQ(1, granted);
  object_->privilegeGranted = VARIANT_FALSE;
  EXPECT_EQ(S_OK, model_->IsPrivilegeGranted(u"_DOCUMENT_EDIT", 0, &granted));
  EXPECT_EQ(0, granted);

  VARIANT_BOOL held = VARIANT_TRUE;
  EXPECT_EQ(E_POINTER, model_->HasPrivilegeInContext(object_->AsObject(), u"X", 0, nullptr, nullptr));
  EXPECT_EQ(E_INVALIDARG, model_->HasPrivilege(nullptr, u"X", 0, &held));
  EXPECT_EQ(VARIANT_FALSE, held);
}

TEST_F(EdmPrivilegesTest, TheSectionsContextDecidesWhichObjectIsAsked) {
  FakeObject* rootObject = new FakeObject(FakeId(10));
  FakeObject* teamObject = new FakeObject(FakeId(11));
  FakeContext root, team, user;
  root.persistent = rootObject->AsObject();
  team.persistent = teamObject->AsObject();
  team.parent = &root;
  user.parent = &team;
  user.userMode = VARIANT_TRUE;
  struct Case {
    const char* what;
    FakeContext* current;
    FakeObject* asked;
  };
  const Case cases[] = {
      {"the root context: the given object", &root, other_},
      {"a context below the root: its own object", &team, teamObject},
      {"a user's context: its parent context's object", &user, teamObject},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (FakeObject* object : {other_, rootObject, teamObject}) object->lastPrivilege.clear();
    section_.currentContext = c.current;
    c.asked->privilegeGranted = VARIANT_FALSE;
    EXPECT_EQ(kRefused, model_->CheckPrivilegeOnSectionObject(other_->AsObject(), u"_DOCUMENT_TYPE_CREATE", 0,
                                                              object_->AsObject(), kRefused));
    EXPECT_EQ(u"_DOCUMENT_TYPE_CREATE", c.asked->lastPrivilege);
    c.asked->privilegeGranted = VARIANT_TRUE;
    EXPECT_EQ(S_OK, model_->CheckPrivilegeOnSectionObject(other_->AsObject(), u"_DOCUMENT_TYPE_CREATE", 0,
                                                          object_->AsObject(), kRefused));
  }
  section_.currentContext = nullptr;  // the section cannot give its context
  EXPECT_EQ(E_FAIL, model_->CheckPrivilegeOnSectionObject(other_->AsObject(), u"X", 0, nullptr, kRefused));
  EXPECT_EQ(1, root.refs);
  EXPECT_EQ(1, team.refs);
  EXPECT_EQ(1, user.refs);
  teamObject->Release();
  rootObject->Release();
}

class EdmParentLinksTest : public EdmModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmModelTest::SetUp());
    list_ = NewFolder(u"Waiting");
    held_ = NewDocument(u"Held");
    free_ = NewDocument(u"Free");
    ASSERT_EQ(S_OK, list_->AddRelation(nullptr, held_.Get(), edm::kWaitingListLink, 0)) << Text();
    heldModel_ = Bind(held_.Get());
    freeModel_ = Bind(free_.Get());
  }
  void TearDown() override {
    heldModel_.Reset();
    freeModel_.Reset();
    held_.Reset();
    free_.Reset();
    list_.Reset();
    EdmModelTest::TearDown();
  }
  ComPtr<IKSObject> list_, held_, free_;
  ComPtr<EdmTestModel> heldModel_, freeModel_;
};

TEST_F(EdmParentLinksTest, ADocumentInAWaitingListAnswersTheCallersCode) {
  struct Case {
    const char* what;
    IKSObject* object;
    HRESULT callerHr;
    HRESULT expected;
    LONG linked;
  };
  const Case cases[] = {
      {"held, a failure code", held_.Get(), kRefused, kRefused, 1},
      {"held, a success code", held_.Get(), S_FALSE, S_FALSE, 1},
      {"not held", free_.Get(), kRefused, S_OK, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LONG linked = -1;
    EXPECT_EQ(c.expected, freeModel_->HasParentLink(c.object, c.callerHr, &linked));
    EXPECT_EQ(c.linked, linked);
  }
  // Both the bound object and the given one are looked at.
  EXPECT_EQ(S_OK, freeModel_->CheckParentLinks(static_cast<IDispatch*>(freeModel_.Get()), kRefused));
  EXPECT_EQ(kRefused, freeModel_->CheckParentLinks(static_cast<IDispatch*>(heldModel_.Get()), kRefused));
  EXPECT_EQ(kRefused, heldModel_->CheckParentLinks(static_cast<IDispatch*>(freeModel_.Get()), kRefused));
}

TEST_F(EdmParentLinksTest, LockingTwiceAndUnlockingTwiceSucceed) {
  ComPtr<IKSExtendedObject> extended = As<IKSExtendedObject>(held_.Get(), IID_IKSExtendedObject);
  IUnknown* model = static_cast<IDispatch*>(heldModel_.Get());
  // The engine answers a second lock and a second unlock with E_KSCI_LOCKED.
  ASSERT_EQ(S_OK, extended->Lock(0, 0, 0));
  ASSERT_EQ(E_KSCI_LOCKED, extended->Lock(0, 0, 0));
  ASSERT_EQ(S_OK, extended->Unlock(0, 0, 0));
  ASSERT_EQ(E_KSCI_LOCKED, extended->Unlock(0, 0, 0));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(S_OK, edm::KsLockPersistentObjectOf(heldModel_.Get(), model));
    LONG locked = -1;
    ASSERT_EQ(S_OK, extended->IsLocked(&locked, 0, 0));
    EXPECT_NE(0, locked);
  }
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(S_OK, edm::KsUnlockPersistentObjectOf(nullptr, model));
    LONG locked = -1;
    ASSERT_EQ(S_OK, extended->IsLocked(&locked, 0, 0));
    EXPECT_EQ(0, locked);
  }
  EXPECT_EQ(E_INVALIDARG, edm::KsLockPersistentObjectOf(heldModel_.Get(), nullptr));
}

}  // namespace
