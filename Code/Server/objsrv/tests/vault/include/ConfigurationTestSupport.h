// A vault's configuration is its administrators' until they give it security data. Tests in which alice defines
// classes, property sets and roles have the account the test runs as (the server's own, an administrator) give it
// the security data that lets alice change it and every account read it.
#pragma once

#include "AccountsTestSupport.h"
#include "DescriptorTestSupport.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomServer.h>
#include <gtest/gtest.h>

// In a section of store of its own, committed.
inline void KsTestGiveAliceTheConfiguration(IKSDataStore* store) {
  ComPtr<IKSSection> own;
  ASSERT_EQ(S_OK, store->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &own));
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, own->get_MetaStore(&metaStore));
  ComPtr<IPersistKSObject> persist;
  ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
  ComPtr<IUnknown> object;
  ASSERT_EQ(S_OK, persist->GetPersistentObject(&object));
  ComPtr<IKSObjectSecurity> security;
  ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSObjectSecurity, reinterpret_cast<void**>(&security)));
  ASSERT_EQ(S_OK, security->PutObjectDescriptor(
                      KsTestDescriptor(KsTestIds(u"O:SYG:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;WD)")).Ptr()));
  security.Reset();
  object.Reset();
  persist.Reset();
  metaStore.Reset();
  ASSERT_EQ(S_OK, own->Commit());
}
