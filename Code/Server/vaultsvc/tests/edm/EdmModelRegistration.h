// The document model's schema (classes, property sets, privileges) registered in a test vault by the model's own
// registration behaviour, as the vault server registers it in a new vault.
#pragma once

#include "registration/CKSEDMRegister.h"
#include "EdmRegistrationClasses.h"
#include "KsTestHelpers.h"

#include <Base/Utf.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomSection.h>

#include <gtest/gtest.h>

// Registers the schema in section and commits it (the store commits when the section's last reference goes).
inline void EdmTestRegisterModel(IKSSection* section) {
  ComPtr<IKSRegisterBehavior> behavior;
  ASSERT_EQ(S_OK, edm::CKSEDMRegister::CreateObject(nullptr, IID_IKSRegisterBehavior,
                                                    reinterpret_cast<void**>(&behavior)));
  ComPtr<IDispatch> automation;
  ASSERT_EQ(S_OK, section->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&automation)));
  EdmRegistrationClasses served;
  ASSERT_EQ(S_OK, behavior->RegisterSystemBehaviors(automation.Get())) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(S_OK, section->Commit()) << WideToUtf8(KsTestThreadErrorText());
}
