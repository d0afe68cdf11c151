// The model base's document-lock check on stand-ins of the object layer, so that what the real one never answers
// can be shown: a flag word that cannot be read, a lock ID of no type, a section whose identification cannot be
// read, lock IDs that differ in the case of letters beyond ASCII.
#include "EdmTestModel.h"
#include "ObjectsFakes.h"

#include <gtest/gtest.h>

namespace {

constexpr HRESULT kLocked = CV_HR(0x80042010);  // the caller's code

class EdmDocumentLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EdmTestLoadMessages();
    object_ = new FakeObject(FakeId(1));
    model_ = new EdmTestModel();
    ASSERT_EQ(S_OK, model_->InitPersist(static_cast<IKSInternalSection*>(&section_), object_->AsObject()));
  }
  void TearDown() override {
    model_->Release();
    object_->Release();
  }
  FakeSection section_;
  FakeObject* object_ = nullptr;
  EdmTestModel* model_ = nullptr;
};

TEST_F(EdmDocumentLockTest, WhatTheCheckAnswers) {
  struct Case {
    const char* what;
    HRESULT flagsResult;
    FakeValue lockId;
    const char16_t* own;
    HRESULT ownResult;
    HRESULT expected;
    LONG locked;  // with the out flag
  } cases[] = {
      {"own lock", S_OK, FakeValue::Text(u"WS-7"), u"ws-7", S_OK, S_OK, 0},
      {"own lock in another case beyond ASCII", S_OK, FakeValue::Text(u"MÜLLER-7"), u"müller-7", S_OK, S_OK, 0},
      {"another's lock beyond ASCII", S_OK, FakeValue::Text(u"MÜLLER-7"), u"muller-7", S_OK, kLocked, 1},
      {"no lock", S_OK, FakeValue::Null(), u"ws-7", S_OK, S_OK, 0},
      {"a flag word that cannot be read exempts nothing", E_ACCESSDENIED, FakeValue::Text(u"WS-7"), u"ws-7", S_OK,
       E_ACCESSDENIED, 0},
      {"a lock ID of no type is no lock ID", S_OK, FakeValue::Of(VT_EMPTY), u"ws-7", S_OK, E_UNEXPECTED, 0},
      {"a section without identification has no lock", S_OK, FakeValue::Text(u"WS-7"), u"WS-7", E_FAIL, kLocked, 1},
  };
  object_->displayName = u"Plans";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    object_->flagsResult = c.flagsResult;
    object_->attributes[u"KSDocumentPropertySet._DOCLOCKID"] = c.lockId;
    section_.lockOwner = c.own;
    section_.lockOwnerResult = c.ownResult;
    EXPECT_EQ(c.expected, model_->CheckDocumentLock(object_->AsObject(), kLocked));
    LONG locked = -1;
    EXPECT_EQ(c.expected == kLocked ? S_OK : c.expected,
              model_->CheckDocumentLock(object_->AsObject(), kLocked, &locked));
    EXPECT_EQ(c.locked, locked);
  }
}

}  // namespace
