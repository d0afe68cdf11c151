// Moving a data store's settings between a real vault server and the service parameter arrays.
#include <KsTools/KsToolsParameters.h>

#include "VaultComputers.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/StdAutomation.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Apartments.h>
#include <Rpc/Rpc.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(VARIANT* array) {
  std::vector<std::string> names;
  BSTR name = nullptr;
  for (LONG i = 0; KsToolsGetServiceParameter(array, i, &name, nullptr, nullptr) == 0; ++i) {
    names.push_back(WideToUtf8(name ? name : u""));
  }
  return names;
}

std::u16string TextOf(VARIANT* array, const char16_t* name) {
  LONG type = 0;
  void* value = nullptr;
  if (KsToolsGetNamedServiceParameter(array, name, &type, &value, nullptr) != 0 || type != 1) return u"<absent>";
  return value ? static_cast<BSTR>(value) : u"";
}

LONG IntegerOf(VARIANT* array, const char16_t* name) {
  LONG type = 0;
  void* value = nullptr;
  if (KsToolsGetNamedServiceParameter(array, name, &type, &value, nullptr) != 0 || type != 4) return -1;
  return *static_cast<LONG*>(value);
}

class DataStoreParametersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvRpcLoaded());
    ASSERT_TRUE(kstools_test::RegisterVaultServer());
    server_ = std::make_unique<kstools_test::VaultServerProcess>(root_.path() + "/Main");
    ASSERT_TRUE(server_->Started()) << server_->Log();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    joined_ = true;
  }
  void TearDown() override {
    if (joined_) CoUninitialize();
  }

  CvTempStateRoot root_;
  std::unique_ptr<kstools_test::VaultServerProcess> server_;
  bool joined_ = false;
};

TEST_F(DataStoreParametersTest, AReadFillsTheArraysInTheOrderOfTheSteps) {
  VariantValue main, root;
  ASSERT_EQ(S_OK, KsToolsGetDatastoreInfo(nullptr, u"Main", main.Ptr(), root.Ptr(), KSTOOLS_TRANSFER_ALL, nullptr));
  const std::vector<std::string> names = Names(main.Ptr());
  const std::vector<std::string> leading(names.begin(), names.begin() + std::min<size_t>(names.size(), 9));
  EXPECT_EQ((std::vector<std::string>{"TraceOn", "Tracename", "BackupLocation", "Datastorename", "EngineType",
                                      "DataPath", "MaximumCacheSize", "RelativeCacheSize", "DetachRetention"}),
            leading);
  for (const char* name : {"ExtendedMemory_Blocks", "EnableFullTextSearch", "UseWindowsSearch", "EnableAudit",
                           "AuditConnectionString", "NotificationsConnectionString", "Quarrycache"}) {
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), name)) << name;
  }
  EXPECT_EQ(u"Main", TextOf(main.Ptr(), u"Datastorename"));
  EXPECT_EQ(std::vector<std::string>{"RootPath"}, Names(root.Ptr()));

  VariantValue plain;  // without mask bits: no full-text, audit or notification values
  ASSERT_EQ(S_OK, KsToolsGetDatastoreInfo(u"", u"Main", plain.Ptr(), nullptr, 0, nullptr));
  for (const char16_t* name : {u"EnableFullTextSearch", u"EnableAudit", u"NotificationsConnectionString"}) {
    EXPECT_EQ(1, KsToolsGetNamedServiceParameter(plain.Ptr(), name, nullptr, nullptr, nullptr));
  }
  EXPECT_EQ(0, KsToolsGetNamedServiceParameter(plain.Ptr(), u"Quarrycache", nullptr, nullptr, nullptr));
}

TEST_F(DataStoreParametersTest, AWriteStoresTheArraysValuesWithTheDataStoresNameInTemplates) {
  const std::u16string backups = Utf8ToWide(root_.path()) + u"/backups/%s";
  const LONG cacheSize = 77, retention = 12;
  VariantValue main;
  KsToolsSetServiceParameter(main.Ptr(), u"Tracename", 1, u"/tmp/%s.trc");
  KsToolsSetServiceParameter(main.Ptr(), u"BackupLocation", 1, backups.c_str());
  KsToolsSetServiceParameter(main.Ptr(), u"MaximumCacheSize", 4, &cacheSize);
  KsToolsSetServiceParameter(main.Ptr(), u"DetachRetention", 4, &retention);
  ASSERT_EQ(S_OK, KsToolsSetDatastoreInfo(nullptr, u"Main", main.Ptr(), nullptr, KSTOOLS_TRANSFER_ALL, nullptr));

  VariantValue read;
  ASSERT_EQ(S_OK, KsToolsGetDatastoreInfo(nullptr, u"Main", read.Ptr(), nullptr, KSTOOLS_TRANSFER_ALL, nullptr));
  EXPECT_EQ(u"/tmp/Main.trc", TextOf(read.Ptr(), u"Tracename"));
  EXPECT_EQ(Utf8ToWide(root_.path()) + u"/backups/Main", TextOf(read.Ptr(), u"BackupLocation"));
  EXPECT_EQ(77, IntegerOf(read.Ptr(), u"MaximumCacheSize"));
  EXPECT_EQ(12, IntegerOf(read.Ptr(), u"DetachRetention"));
}

TEST_F(DataStoreParametersTest, AValueTheServerRefusesFailsTheWriteWhileTheOthersAreWritten) {
  const LONG refused = 5;  // the relative cache size must lie in 15..100
  const LONG retention = 33;
  VariantValue main;
  KsToolsSetServiceParameter(main.Ptr(), u"RelativeCacheSize", 4, &refused);
  KsToolsSetServiceParameter(main.Ptr(), u"DetachRetention", 4, &retention);
  ComPtr<IErrorInfo> error;
  EXPECT_EQ(E_INVALIDARG, KsToolsSetDatastoreInfo(nullptr, u"Main", main.Ptr(), nullptr, 0, &error));
  VariantValue read;
  ASSERT_EQ(S_OK, KsToolsGetDatastoreInfo(nullptr, u"Main", read.Ptr(), nullptr, 0, nullptr));
  EXPECT_EQ(33, IntegerOf(read.Ptr(), u"DetachRetention"));
  EXPECT_NE(5, IntegerOf(read.Ptr(), u"RelativeCacheSize"));
}

TEST_F(DataStoreParametersTest, TheBackupLocationTravelsAlone) {
  const std::u16string location = Utf8ToWide(root_.path()) + u"/saved/%s";
  ASSERT_EQ(S_OK, KsToolsSetBackupLocation(nullptr, u"Main", location.c_str(), nullptr));
  BStr read;
  ASSERT_EQ(S_OK, KsToolsGetBackupLocation(nullptr, u"Main", &read, nullptr));
  EXPECT_EQ(Utf8ToWide(root_.path()) + u"/saved/Main", std::u16string(read.Get()));
}

TEST_F(DataStoreParametersTest, ADataStoreNameIsRequiredAndAnUnknownOneFailsWithTheServersError) {
  VariantValue main;
  EXPECT_EQ(E_INVALIDARG, KsToolsGetDatastoreInfo(nullptr, nullptr, main.Ptr(), nullptr, 0, nullptr));
  EXPECT_EQ(E_INVALIDARG, KsToolsGetDatastoreInfo(nullptr, u"", main.Ptr(), nullptr, 0, nullptr));
  EXPECT_EQ(VT_EMPTY, main.Type());
  ComPtr<IErrorInfo> error;
  EXPECT_TRUE(FAILED(KsToolsGetDatastoreInfo(nullptr, u"Nowhere", main.Ptr(), nullptr, 0, &error)));
}

}  // namespace
