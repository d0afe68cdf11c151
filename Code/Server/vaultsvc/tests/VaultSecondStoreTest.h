// The fixture of the tests that work in sections of the vault server's data store "Second", made with the
// document model through the server (the server itself serves "Main"), opened by this process as a client.
#pragma once

#include "CKSLocalServer.h"
#include "VaultModelDataStore.h"
#include "VaultServerProcess.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Rpc/Rpc.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

class VaultSecondStoreTest : public ::testing::Test {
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
  // A new section of the vault of the server's data store "Second".
  ComPtr<DKSSection> OpenSection() {
    ComPtr<IDispatch> found, opened;
    EXPECT_EQ(S_OK, server_->GetDataStore(BStr(u"Second").Get(), &found));
    if (!found) return nullptr;
    EXPECT_EQ(S_OK, As<DKSDataStore>(found.Get(), IID_DKSDataStore)
                        ->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened));
    return opened ? As<DKSSection>(opened.Get(), IID_DKSSection) : nullptr;
  }
  // The description of the calling thread's error object.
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
