// Settings of a vault against the vault server as a real process: missing names and outs, a value read through the
// vault's repository, a face the repository lacks, and the outs of a vault that does not open.
#include <KsTools/KsToolsSettings.h>

#include <KsTools/KsToolsConnection.h>

#include "VaultServerTest.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomServer.h>
#include <vaultsvc/KsEnvironment.h>
#include <vaultsvc/KsedmRepository.h>

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Apartments.h>
#include <Registry/Registry.h>
#include <Rpc/Rpc.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class VaultSettingsTest : public kstools_test::VaultServerTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(kstools_test::VaultServerTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(OpenVaultOnce());
  }
  static std::u16string StoreKey() {
    return u"Software\\Pellam\\Kestrane Crewline\\CurrentVersion\\Installed DataStores\\Main";
  }
};

TEST_F(VaultSettingsTest, MissingNamesAndOutsAreRefusedBeforeTheServerIsAsked) {
  LONG value = 0;
  LONG supported = 0;
  BSTR text = nullptr;
  const struct {
    const char* what;
    HRESULT result;
    HRESULT expected;
  } cases[] = {
      {"APWF without a data store", KsToolsGetEnableAPWF(nullptr, nullptr, nullptr, &value, nullptr), E_INVALIDARG},
      {"APWF without an out", KsToolsGetEnableAPWF(nullptr, u"Main", nullptr, nullptr, nullptr), E_POINTER},
      {"APWF set, empty data store", KsToolsSetEnableAPWF(nullptr, u"", nullptr, 1, nullptr), E_INVALIDARG},
      {"explorer vault", KsToolsSetEnableExtES(nullptr, nullptr, nullptr, u"x", nullptr), E_INVALIDARG},
      {"history without outs", KsToolsGetMaintainHistory(nullptr, u"Main", nullptr, &value, nullptr, nullptr),
       E_POINTER},
      {"history set without a section", KsToolsSetMaintainHistory(nullptr, u"Main", nullptr, 1, nullptr),
       E_INVALIDARG},
      {"documents without an out", KsToolsGetNumberOfDocuments(nullptr, u"Main", u"Main", nullptr, nullptr),
       E_POINTER},
      {"documents without a section", KsToolsGetNumberOfDocuments(nullptr, u"Main", nullptr, &value, nullptr),
       E_INVALIDARG},
      {"file access without an out", KsToolsGetUseLWS(nullptr, u"Main", nullptr, nullptr, nullptr), E_POINTER},
      {"visibility without a section",
       KsToolsGetVisibilityFiltering(nullptr, u"Main", nullptr, &value, &supported, nullptr), E_INVALIDARG},
      {"visibility set without a section", KsToolsSetFilterVisibility(nullptr, u"Main", nullptr, 1, nullptr),
       E_INVALIDARG},
      {"web access", KsToolsGetWebAccessParameters(nullptr, nullptr, nullptr, &text, nullptr, nullptr, nullptr,
                                                   nullptr), E_INVALIDARG},
      {"web access put", KsToolsPutWebAccessParameters(nullptr, u"", nullptr, u"a", nullptr, nullptr, nullptr),
       E_INVALIDARG},
      {"work areas", KsToolsSetDisableWorkAreas(nullptr, nullptr, nullptr, 1, nullptr), E_INVALIDARG},
      {"changes through work areas", KsToolsSetRequireChangeThroughWA(nullptr, nullptr, nullptr, 1, nullptr),
       E_INVALIDARG},
      {"display name without a name", KsToolsSetVaultDisplayName(nullptr, u"Main", u"Main", nullptr, nullptr),
       E_INVALIDARG},
      {"display name without a section", KsToolsSetVaultDisplayName(nullptr, u"Main", nullptr, u"x", nullptr),
       E_INVALIDARG},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, c.result) << c.what;
}

TEST_F(VaultSettingsTest, TheVaultIsReadThroughItsRepository) {
  LONG count = 7;
  EXPECT_EQ(S_OK, KsToolsGetNumberOfDocuments(nullptr, u"Main", u"Main", &count, nullptr));
  EXPECT_EQ(0, count);
  // The repository serves the main work area's faces: the history switch is supported and read through them
  // (a late-bound call on that face would reach the repository's own names and fail).
  LONG on = 7, supported = 7;
  EXPECT_EQ(S_OK, KsToolsGetMaintainHistory(nullptr, u"Main", nullptr, &on, &supported, nullptr));
  EXPECT_TRUE(on == 0 || on == 1) << on;
  EXPECT_EQ(1, supported);
  // A vault that does not open leaves every out cleared.
  BSTR directory = reinterpret_cast<BSTR>(0x5A5A);
  BSTR name = reinterpret_cast<BSTR>(0x5A5A);
  on = 7;
  EXPECT_TRUE(FAILED(KsToolsGetWebAccessParameters(nullptr, u"None", nullptr, &directory, nullptr, &name, &on,
                                                   nullptr)));
  EXPECT_EQ(nullptr, directory);
  EXPECT_EQ(nullptr, name);
  EXPECT_EQ(0, on);
}

// The local workspace is the inverse of the vault file-system switch of the repository's file-access face, read
// and written by the server's own account in the caller's context of the vault (a missing switch counts as on);
// what is written is the data store's switch.
TEST_F(VaultSettingsTest, TheLocalWorkspaceIsTheInverseOfTheFileSystemSwitch) {
  LONG on = 7;
  ASSERT_EQ(S_OK, KsToolsGetUseLWS(nullptr, u"Main", nullptr, &on, nullptr));
  EXPECT_EQ(0, on);
  for (const LONG wanted : {1, 0, 1}) {
    SCOPED_TRACE(wanted);
    IErrorInfo* error = nullptr;
    ASSERT_EQ(S_OK, KsToolsSetUseLWS(nullptr, u"Main", nullptr, wanted, &error));
    EXPECT_EQ(nullptr, error);
    on = 7;
    ASSERT_EQ(S_OK, KsToolsGetUseLWS(nullptr, u"Main", u"Main", &on, nullptr));
    EXPECT_EQ(wanted, on);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, StoreKey().c_str(), 0, KEY_READ, &key));
    DWORD stored = 7, size = sizeof stored;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"UseKSFS", nullptr, nullptr, reinterpret_cast<BYTE*>(&stored),
                                              &size));
    RegCloseKey(key);
    EXPECT_EQ(wanted ? 0u : 1u, stored);
  }
}

}  // namespace

namespace {

// The number of rows of a row array (an empty view gives none at all); -1 for anything else.
LONG RowCount(const VARIANT& rows) {
  if (rows.vt == VT_EMPTY) return 0;
  if (rows.vt != (VT_ARRAY | VT_VARIANT) || !rows.parray) return -1;
  LONG low = 0, high = -1;
  SafeArrayGetLBound(rows.parray, 1, &low);
  SafeArrayGetUBound(rows.parray, 1, &high);
  return high - low + 1;
}

// Whether one value of the row array's first row is the text.
bool FirstRowHolds(const VARIANT& rows, const std::u16string& text) {
  LONG first = 0;
  SafeArrayGetLBound(rows.parray, 1, &first);
  VARIANT row;
  VariantInit(&row);
  if (FAILED(SafeArrayGetElement(rows.parray, &first, &row)) || row.vt != (VT_ARRAY | VT_VARIANT)) return false;
  LONG low = 0, high = -1;
  SafeArrayGetLBound(row.parray, 1, &low);
  SafeArrayGetUBound(row.parray, 1, &high);
  bool found = false;
  for (LONG i = low; i <= high && !found; ++i) {
    VARIANT value;
    VariantInit(&value);
    if (SUCCEEDED(SafeArrayGetElement(row.parray, &i, &value)) && value.vt == VT_BSTR && value.bstrVal)
      found = text == value.bstrVal;
    VariantClear(&value);
  }
  VariantClear(&row);
  return found;
}

}  // namespace

TEST_F(VaultSettingsTest, TheVaultsSharedSearchQueriesComeAsRowsOfTheirTableView) {
  VARIANT rows;
  VariantInit(&rows);
  EXPECT_EQ(E_POINTER, KsToolsGetListOfGSQ(nullptr, u"Main", u"Main", nullptr));
  ASSERT_EQ(S_OK, KsToolsGetListOfGSQ(nullptr, u"Main", u"Main", &rows));
  EXPECT_EQ(0, RowCount(rows));
  VariantClear(&rows);

  ComPtr<IKSDocumentRepository> repository;
  ASSERT_EQ(S_OK, KsToolsCreateObjectOnComputer(nullptr, CLSID_KSDocumentRepository, IID_IKSDocumentRepository,
                                                reinterpret_cast<void**>(&repository)));
  VARIANT now;
  VariantInit(&now);
  ASSERT_EQ(S_OK, repository->OpenRepository(BStr(u"Main").Get(), BStr(u"Main").Get(), &now, nullptr, VARIANT_FALSE,
                                             nullptr, 2, nullptr));
  {
    ComPtr<IDispatch> face, query;
    ComPtr<IKSEDMEnvironment16> environment;
    ASSERT_EQ(S_OK, repository->get_Environment(&face));
    ASSERT_EQ(S_OK, face->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment)));
    ASSERT_EQ(S_OK, environment->NewGlobalSearchQuery(BStr(u"Released drawings").Get(), &query));
  }
  ASSERT_EQ(S_OK, repository->CloseRepository(VARIANT_TRUE));

  ASSERT_EQ(S_OK, KsToolsGetListOfGSQ(nullptr, u"Main", u"Main", &rows));
  EXPECT_EQ(1, RowCount(rows));
  EXPECT_TRUE(FirstRowHolds(rows, u"Released drawings"));
  VariantClear(&rows);
  // A vault that does not open gives no rows.
  EXPECT_NE(S_OK, KsToolsGetListOfGSQ(nullptr, u"Missing", u"Missing", &rows));
  EXPECT_EQ(VT_EMPTY, rows.vt);
}
