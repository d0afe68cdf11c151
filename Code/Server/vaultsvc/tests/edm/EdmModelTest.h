// The fixture of the model tests on a real section: folder and document classes in its meta store
// (KsObjectModelFixture over the object layer's test vault), the vault server's messages, and model objects bound
// to the section's objects.
#pragma once

#include "EdmTestModel.h"
#include "KsObjectModelFixture.h"
#include "KsVaultTest.h"

// A section of the test vault with a folder and a document class in its meta store.
using EdmObjectModelTest = KsObjectModelFixture<KsVaultTest>;

class EdmModelTest : public EdmObjectModelTest {
 protected:
  void SetUp() override {
    EdmObjectModelTest::SetUp();
    if (HasFatalFailure()) return;
    EdmTestLoadMessages();
  }
  // A model object bound to object in this section.
  ComPtr<EdmTestModel> Bind(IKSObject* object) {
    ComPtr<EdmTestModel> model(new EdmTestModel());
    model->Release();  // the ComPtr holds the one reference
    EXPECT_EQ(S_OK, model->InitPersist(section_.Get(), object));
    return model;
  }
};
