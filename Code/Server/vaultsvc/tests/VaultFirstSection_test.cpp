// A client makes a data store with the document model through the vault server and works in its first section:
// that section's log-on registers the model into the new vault, and what the client then makes and commits is
// there for every later section once the section is released.
#include "CKSLocalServer.h"
#include "VaultModelDataStore.h"
#include "VaultServerProcess.h"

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

class VaultFirstSectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvRpcLoaded());
    ASSERT_NO_FATAL_FAILURE(RegisterServerModules());
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    process_ = std::make_unique<VaultServerProcess>("Main", root_.path() + "/Main");
    ASSERT_TRUE(process_->Started()) << process_->Log();
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KSLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                     reinterpret_cast<void**>(&server_)));
    ASSERT_NO_FATAL_FAILURE(CreateModelDataStore(server_.Get(), root_.path() + "/Second", u"Second"));
  }
  void TearDown() override {
    server_.Reset();
    process_.reset();
    CoUninitialize();
  }

  template <class Face>
  static ComPtr<Face> As(IUnknown* object, REFIID iid) {
    ComPtr<Face> face;
    EXPECT_EQ(S_OK, object->QueryInterface(iid, reinterpret_cast<void**>(&face)));
    return face;
  }
  ComPtr<DKSSection> OpenSection() {
    ComPtr<IDispatch> found, opened;
    EXPECT_EQ(S_OK, server_->GetDataStore(BStr(u"Second").Get(), &found));
    if (!found) return nullptr;
    EXPECT_EQ(S_OK, As<DKSDataStore>(found.Get(), IID_DKSDataStore)
                        ->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened));
    return opened ? As<DKSSection>(opened.Get(), IID_DKSSection) : nullptr;
  }
  static ComPtr<IKSMetaStore> MetaStoreOf(DKSSection* section) {
    ComPtr<IDispatch> meta;
    EXPECT_EQ(S_OK, section->get_MetaStore(&meta));
    return meta ? As<IKSMetaStore>(meta.Get(), IID_IKSMetaStore) : nullptr;
  }
  static std::string ThreadError() {
    ComPtr<IErrorInfo> info;
    BStr text;
    if (GetErrorInfo(0, &info) == S_OK && info) info->GetDescription(&text);
    return text.Get() ? WideToUtf8(text.Get()) : "";
  }

  CvTempStateRoot root_;
  std::unique_ptr<VaultServerProcess> process_;
  ComPtr<DKSServer> server_;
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
