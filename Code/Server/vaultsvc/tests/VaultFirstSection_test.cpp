// A client makes a data store with the document model through the vault server and works in its first section:
// that section's log-on registers the model into the new vault, and what the client then makes and commits is
// there for every later section once the section is released.
#include "VaultSecondStoreTest.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Rpc/Rpc.h>

#include <gtest/gtest.h>

namespace {

class VaultFirstSectionTest : public VaultSecondStoreTest {
 protected:
  static ComPtr<IKSMetaStore> MetaStoreOf(DKSSection* section) {
    ComPtr<IDispatch> meta;
    EXPECT_EQ(S_OK, section->get_MetaStore(&meta));
    return meta ? As<IKSMetaStore>(meta.Get(), IID_IKSMetaStore) : nullptr;
  }
};

TEST_F(VaultFirstSectionTest, WhatTheFirstSectionCommitsIsThereForTheNext) {
  BStr id;
  {
    ComPtr<DKSSection> section = OpenSection();
    ASSERT_TRUE(section);
    ComPtr<IKSMetaStore> meta = MetaStoreOf(section.Get());
    ASSERT_TRUE(meta);
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, meta->AddClass(BStr(u"Plain"), &cls)) << ThreadError();
    ComPtr<IDispatch> object;
    ASSERT_EQ(S_OK, section->CreateObject(As<IDispatch>(cls.Get(), IID_IDispatch).Get(), VARIANT_FALSE, &object))
        << ThreadError();
    ASSERT_EQ(S_OK, As<DKSObject>(object.Get(), IID_DKSObject)->GetIDText(&id));
    ASSERT_EQ(S_OK, section->Commit()) << ThreadError();
  }
  ComPtr<DKSSection> later = OpenSection();
  ASSERT_TRUE(later);
  ComPtr<IDispatch> opened;
  EXPECT_EQ(S_OK, later->OpenObject(id.Get(), &opened)) << ThreadError();
  ComPtr<IKSMetaStore> meta = MetaStoreOf(later.Get());
  ASSERT_TRUE(meta);
  ComPtr<IKSClass> cls;
  EXPECT_EQ(S_OK, meta->GetClass(BStr(u"Plain"), &cls)) << ThreadError();
}

}  // namespace
