// The template class and the full-text filter this library's module installs, against a vault server running as a
// real process: a vault's settings exported into a template file through the tools library, that file's parts, the
// settings applied back to the vault by the class, and the filter run on files through the tools library. The vault
// is opened outside user mode here, so the test needs no account the server's directory knows.
#include <KsTools/KsToolsTemplates.h>

#include "IKSTemplateCommandSet.h"
#include "VaultServerTest.h"

#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Com/ErrorInfo.h>
#include <ComRuntime/Activation.h>
#include <vaultsvc/KsRepositoryMaintenance.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr CLSID kTemplateClass = {0xEA066E65, 0x231D, 0x4F73, {0x9F, 0xC4, 0xB1, 0xC4, 0x4C, 0x2F, 0x82, 0x8A}};

struct Settings {
  bool apwf, workAreasOff, fileSystem;
};

class EnvironmentTemplateClassesTest : public kstools_test::VaultServerTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(kstools_test::VaultServerTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(OpenVaultOnce());
    ASSERT_TRUE(CvRegisterModule(KSTOOLS_MODULE));
    folder_ = std::filesystem::path(root_.path()) / "templates";
    std::filesystem::create_directories(folder_);
  }
  std::u16string InFolder(const char* name) const { return Utf8ToWide((folder_ / name).string()); }
  void WriteFile(const char* name, const std::string& bytes) const {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  // Main's vault opened outside user mode (null when it does not open); closed keeping changes.
  static ComPtr<IKSDocumentRepository> Open() {
    ComPtr<IKSDocumentRepository> vault;
    VARIANT now;
    VariantInit(&now);
    if (FAILED(KsToolsCreateObjectOnComputer(nullptr, CLSID_KSDocumentRepository, IID_IKSDocumentRepository,
                                             reinterpret_cast<void**>(&vault))) ||
        FAILED(vault->OpenRepository(BStr(u"Main").Get(), BStr(u"Main").Get(), &now, nullptr, VARIANT_FALSE, nullptr,
                                     2, nullptr))) {
      return nullptr;
    }
    return vault;
  }
  static void Set(const Settings& s) {
    ComPtr<IKSDocumentRepository> vault = Open();
    ASSERT_TRUE(vault);
    ComPtr<IKSBFAManagement> files;
    ASSERT_EQ(S_OK, vault->QueryInterface(IID_IKSBFAManagement, reinterpret_cast<void**>(&files)));
    auto b = [](bool on) { return on ? VARIANT_TRUE : VARIANT_FALSE; };
    EXPECT_EQ(S_OK, vault->put_APWFEnabled(b(s.apwf)));
    EXPECT_EQ(S_OK, vault->put_DisableWorkAreas(b(s.workAreasOff)));
    EXPECT_EQ(S_OK, files->put_UseKSFS(b(s.fileSystem)));
    EXPECT_EQ(S_OK, vault->CloseRepository(VARIANT_TRUE));
  }
  static Settings Get() {
    ComPtr<IKSDocumentRepository> vault = Open();
    ComPtr<IKSBFAManagement> files;
    if (!vault || FAILED(vault->QueryInterface(IID_IKSBFAManagement, reinterpret_cast<void**>(&files)))) return {};
    VARIANT_BOOL apwf = VARIANT_FALSE, workAreasOff = VARIANT_FALSE, fileSystem = VARIANT_FALSE;
    EXPECT_EQ(S_OK, vault->get_APWFEnabled(&apwf));
    EXPECT_EQ(S_OK, vault->get_DisableWorkAreas(&workAreasOff));
    EXPECT_EQ(S_OK, files->get_UseKSFS(&fileSystem));
    vault->CloseRepository(VARIANT_FALSE);
    return {apwf != VARIANT_FALSE, workAreasOff != VARIANT_FALSE, fileSystem != VARIANT_FALSE};
  }
  // Loads file into the installed template class and applies it to Main's vault; the load's or the apply's result.
  static HRESULT Apply(const std::u16string& file) {
    ComPtr<IKSEnvTemplate> loaded;
    HRESULT hr = CoCreateInstance(kTemplateClass, nullptr, CLSCTX_INPROC_SERVER, IID_IKSEnvTemplate,
                                  reinterpret_cast<void**>(&loaded));
    if (FAILED(hr)) return hr;
    VARIANT name;
    name.vt = VT_BSTR;
    name.bstrVal = SysAllocString(file.c_str());
    hr = loaded->LoadTemplate(name);
    VariantClear(&name);
    if (FAILED(hr)) return hr;
    ComPtr<IKSDocumentRepository> vault = Open();
    if (!vault) return E_FAIL;
    hr = loaded->ApplyTemplate(vault.Get());
    vault->CloseRepository(VARIANT_TRUE);
    return hr;
  }
  static std::u16string Description(IErrorInfo* error) {
    BStr text;
    if (!error || FAILED(error->GetDescription(&text))) return u"";
    return std::u16string(text.View());
  }
  static void ExpectParts(const std::u16string& file, VARIANT_BOOL first, VARIANT_BOOL second, VARIANT_BOOL third) {
    VARIANT_BOOL flags[3] = {VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE};
    EXPECT_EQ(S_OK, KsToolsEnvTemplateGetParams(file.c_str(), &flags[0], &flags[1], &flags[2], nullptr));
    EXPECT_EQ(first, flags[0]);
    EXPECT_EQ(second, flags[1]);
    EXPECT_EQ(third, flags[2]);
  }

  std::filesystem::path folder_;
};

// Exported settings come back: the template holds all three parts, and applying it to the vault after its switches
// changed sets them as they were at the export.
TEST_F(EnvironmentTemplateClassesTest, AVaultsSettingsGoIntoATemplateAndComeBack) {
  ASSERT_NO_FATAL_FAILURE(Set({true, true, false}));
  BSTR path = nullptr;
  ASSERT_EQ(S_OK, KsToolsExportEnvTemplate(0, nullptr, u"Main", InFolder("").c_str(), nullptr, &path, nullptr));
  ASSERT_TRUE(path);
  const std::u16string file(path);
  SysFreeString(path);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / "Main.vet")) << WideToUtf8(file);
  ExpectParts(file, VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE);

  ASSERT_NO_FATAL_FAILURE(Set({false, false, true}));
  EXPECT_EQ(S_OK, Apply(file));
  const Settings now = Get();
  EXPECT_TRUE(now.apwf);
  EXPECT_TRUE(now.workAreasOff);
  EXPECT_FALSE(now.fileSystem);
}

// A template file edited down to its vault settings holds only that part: the parts it lacks, and names no part
// carries, are not applied.
TEST_F(EnvironmentTemplateClassesTest, ATemplateHoldsOnlyThePartsItNames) {
  WriteFile("part.vet", "[Environment template]\r\nVersion=1\r\n[Vault settings]\r\nAPWFEnabled=1\r\n"
                        "DisplayName=1\r\n[Unknown]\r\nUseKSFS=0\r\n");
  ASSERT_NO_FATAL_FAILURE(Set({false, false, true}));
  ExpectParts(InFolder("part.vet"), VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE);
  EXPECT_EQ(S_OK, Apply(InFolder("part.vet")));
  const Settings now = Get();
  EXPECT_TRUE(now.apwf);
  EXPECT_FALSE(now.workAreasOff);
  EXPECT_TRUE(now.fileSystem) << "the file-access part was not in the template";
}

// What cannot be loaded or exported fails with its code and an error object that says why, and changes nothing.
TEST_F(EnvironmentTemplateClassesTest, WhatCannotBeLoadedOrExportedIsRefusedWithItsReason) {
  WriteFile("notes.vet", "[Something else]\r\nVersion=1\r\n");
  ASSERT_NO_FATAL_FAILURE(Set({false, false, false}));
  struct Case {
    const char* what;
    std::u16string file;
    HRESULT result;
    std::u16string says;
  } cases[] = {
      {"missing file", InFolder("none.vet"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), u"does not exist"},
      {"no template", InFolder("notes.vet"), HRESULT_FROM_WIN32(ERROR_INVALID_DATA), u"is no environment template"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IErrorInfo> error;
    VARIANT_BOOL flags[3];
    EXPECT_EQ(c.result, KsToolsEnvTemplateGetParams(c.file.c_str(), &flags[0], &flags[1], &flags[2],
                                                    error.ReleaseAndGetAddressOf()));
    EXPECT_NE(std::u16string::npos, Description(error.Get()).find(c.says)) << WideToUtf8(Description(error.Get()));
    EXPECT_EQ(c.result, Apply(c.file));
  }
  EXPECT_FALSE(Get().apwf);
  BSTR path = reinterpret_cast<BSTR>(0x5A5A);
  ComPtr<IErrorInfo> error;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
            KsToolsExportEnvTemplate(0, nullptr, u"Main", InFolder("missing").c_str(), nullptr, &path,
                                     error.ReleaseAndGetAddressOf()));
  EXPECT_EQ(nullptr, path);
  EXPECT_NE(std::u16string::npos, Description(error.Get()).find(u"does not exist"));
  EXPECT_EQ(E_INVALIDARG, KsToolsExportEnvTemplate(0, nullptr, u"../Main", InFolder("").c_str(), nullptr, &path,
                                                   nullptr))
      << "a data store name that would leave the folder";
}

// The filter tells a file with words from one without, and refuses what it cannot read with an error object.
TEST_F(EnvironmentTemplateClassesTest, TheFullTextFilterReadsTheFile) {
  WriteFile("words.txt", "Pump housing, rev. B\n");
  WriteFile("wide.txt", std::string("\xFF\xFE" "A\0" "1\0", 6));
  WriteFile("blank.txt", " \t\r\n--\n");
  struct Case {
    const char* what;
    std::u16string path;
    HRESULT result;
  } cases[] = {
      {"UTF-8 words", InFolder("words.txt"), S_OK},
      {"UTF-16 words", InFolder("wide.txt"), S_OK},
      {"no words", InFolder("blank.txt"), S_FALSE},
      {"missing", InFolder("none.txt"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {"no path", u"", E_INVALIDARG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IErrorInfo> error;
    EXPECT_EQ(c.result, KsToolsExecuteFTFilter(0, c.path.c_str(), 0, 0, error.ReleaseAndGetAddressOf()));
    EXPECT_EQ(FAILED(c.result), error.Get() != nullptr) << "an error object comes with a failure only";
  }
}

}  // namespace
