// The script evaluator over the platform's script control, registered from its module on a temporary state root:
// entry points checked as a document type checks its numbering script, a numbering script run against a versionable
// object, syntax and run-time errors reported with their line and column in front of the control's description, and
// scripts that try to leave the interpreter (objects, files, processes) or to run without end failing cleanly.
#include "script/CKSVBScript.h"
#include "EdmTestModel.h"
#include "edm/KsEdmCodes.h"
#include "script/KsNumberingScript.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Com/StdInterfaces.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Modules/Modules.h>
#include <objsrv/KsomErrors.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using edm::CKSVBScript;

// A versionable object as a numbering script sees it: its current revision number, read late-bound.
class FakeVersionable : public CvObjectRoot, public IDispatch {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<FakeVersionable, IDispatch>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  static ComPtr<IDispatch> Make(const char16_t* revision) {
    ComPtr<IDispatch> out;
    CvCreator<FakeVersionable>::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&out));
    static_cast<FakeVersionable*>(out.Get())->revision_ = revision;
    return out;
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    std::u16string name(names[0]);
    for (auto& c : name) c = (c >= u'a' && c <= u'z') ? c - 32 : c;
    ids[0] = name == u"REVISIONNUMBER" ? 1 : DISPID_UNKNOWN;
    return ids[0] == 1 ? S_OK : DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (id != 1) return DISP_E_MEMBERNOTFOUND;
    return VariantValue(revision_.c_str()).CopyTo(result);
  }

 private:
  std::u16string revision_;
};

using EntryPoint = HRESULT (*)();

class EdmVBScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EdmTestLoadMessages();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    module_ = LoadLibraryW(Utf8ToWide(CV_SCRIPT_MODULE).c_str());
    ASSERT_NE(nullptr, module_);
    ASSERT_EQ(S_OK, Export("DllRegisterServer")());
  }
  void TearDown() override {
    if (module_) {
      Export("DllUnregisterServer")();
      FreeLibrary(module_);
    }
    CoUninitialize();
  }
  EntryPoint Export(const char* name) {
    return reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  // An initialized evaluator holding code (the result of AddCode in *added when asked).
  ComPtr<CKSVBScript> Loaded(const char16_t* code, HRESULT* added = nullptr) {
    ComPtr<CKSVBScript> script;
    script.Attach(new CKSVBScript(nullptr));
    EXPECT_EQ(S_OK, script->Initialize(0)) << Description(script.Get());
    const HRESULT hr = script->AddCode(BStr(code));
    if (added) *added = hr;
    else EXPECT_EQ(S_OK, hr) << Description(script.Get());
    return script;
  }
  static std::string Description(CKSVBScript* script) { return WideToUtf8(EdmDescription(script->Error())); }
  // Runs IncreaseVersionNumber on a versionable object of that revision.
  static HRESULT Number(CKSVBScript* script, const char16_t* revision, VariantValue& result) {
    ComPtr<IDispatch> versionable = FakeVersionable::Make(revision);
    IDispatch* arguments[] = {versionable.Get()};
    return script->Run(BStr(u"IncreaseVersionNumber"), 1, arguments, result.Ptr());
  }

  CvTempStateRoot root_;
  HMODULE module_ = nullptr;
};

TEST_F(EdmVBScriptTest, EntryPointsAreCheckedByNameArgumentsAndKind) {
  ComPtr<CKSVBScript> script = Loaded(
      u"Function IncreaseVersionNumber(v)\n  IncreaseVersionNumber = 1\nEnd Function\n"
      u"Sub Touch(v)\nEnd Sub\n"
      u"Function Pair(a, b)\n  Pair = a\nEnd Function\n");
  const struct {
    const char16_t* name;
    int count;
    int function;
    HRESULT hr;
    const char* description;
  } cases[] = {
      {u"IncreaseVersionNumber", 1, 1, S_OK, ""},
      {u"increaseversionnumber", 1, 1, S_OK, ""},
      {u"Touch", 1, 0, S_OK, ""},
      {u"Touch", 1, 1, KSEDM_E_FUNCTIONEXPECTED, ""},
      {u"IncreaseVersionNumber", 1, 0, KSEDM_E_SUBEXPECTED, ""},
      {u"Pair", 1, 1, KSEDM_E_UNEXPECTEDNUMARGS,
       "Entry point 'Pair' in VBScript has 2 arguments, but 1 arguments are required."},
      {u"Missing", 1, 1, KSEDM_E_PROCEDURENOTFOUND, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    EXPECT_EQ(c.hr, script->CheckEntryPoint(BStr(c.name), c.count, c.function));
    if (*c.description) { EXPECT_EQ(c.description, Description(script.Get())); }
  }
  // Run checks the entry point first: a Sub cannot give a revision number.
  ComPtr<CKSVBScript> sub = Loaded(u"Sub IncreaseVersionNumber(v)\nEnd Sub\n");
  VariantValue result;
  EXPECT_EQ(KSEDM_E_FUNCTIONEXPECTED, Number(sub.Get(), u"A", result));
}

TEST_F(EdmVBScriptTest, ANumberingScriptComputesTheNextRevision) {
  ComPtr<CKSVBScript> script = Loaded(
      u"' Letters A..Z, then numbers from 1\n"
      u"Function IncreaseVersionNumber(versionable)\n"
      u"  Dim current\n"
      u"  current = versionable.RevisionNumber\n"
      u"  If current = \"Z\" Then\n"
      u"    IncreaseVersionNumber = \"1\"\n"
      u"  ElseIf IsNumeric(current) Then\n"
      u"    IncreaseVersionNumber = CStr(CLng(current) + 1)\n"
      u"  Else\n"
      u"    IncreaseVersionNumber = Chr(Asc(current) + 1)\n"
      u"  End If\n"
      u"End Function\n");
  const struct {
    const char16_t* from;
    const char16_t* to;
  } cases[] = {{u"A", u"B"}, {u"Y", u"Z"}, {u"Z", u"1"}, {u"9", u"10"}};
  for (const auto& c : cases) {
    VariantValue result;
    ASSERT_EQ(S_OK, Number(script.Get(), c.from, result)) << Description(script.Get());
    ASSERT_EQ(VT_BSTR, result.Type());
    EXPECT_EQ(std::u16string(c.to), std::u16string(result.Get().bstrVal)) << WideToUtf8(c.from);
  }
}

TEST_F(EdmVBScriptTest, SyntaxAndRunTimeErrorsAreReportedByLineAndColumn) {
  HRESULT added = S_OK;
  ComPtr<CKSVBScript> broken =
      Loaded(u"Function IncreaseVersionNumber(v)\n  x = 1\n  If x Then\nEnd Function\n", &added);
  EXPECT_TRUE(FAILED(added));
  EXPECT_NE(KSEDM_E_VBSCRIPTERROR, added) << "the control's own code is returned";
  const std::string text = Description(broken.Get());
  EXPECT_EQ(0u, text.find("Cannot run the VBScript code. There is a VBScript error in line 4 at column 5. ; "))
      << text;
  EXPECT_NE(std::string::npos, text.find("Expected 'If'")) << text;
  // Nothing was loaded: the evaluator refuses to run until code is added.
  VariantValue result;
  EXPECT_EQ(E_UNEXPECTED, Number(broken.Get(), u"A", result));
  EXPECT_EQ(E_UNEXPECTED, broken->CheckEntryPoint(BStr(u"IncreaseVersionNumber"), 1, 1));

  ComPtr<CKSVBScript> failing = Loaded(
      u"Function IncreaseVersionNumber(v)\n  Dim n\n  n = 0\n  IncreaseVersionNumber = 1 / n\nEnd Function\n");
  const HRESULT hr = Number(failing.Get(), u"A", result);
  EXPECT_TRUE(FAILED(hr));
  const std::string runtime = Description(failing.Get());
  EXPECT_EQ(0u, runtime.find("Cannot run the VBScript code. There is a VBScript error in line 4 at column "))
      << runtime;
  EXPECT_NE(std::string::npos, runtime.find("Division by zero")) << runtime;
  // The evaluator stays usable after a failed run.
  EXPECT_EQ(S_OK,
            failing->AddCode(BStr(u"Function IncreaseVersionNumber(v)\n  IncreaseVersionNumber = 2\nEnd Function")));
  EXPECT_EQ(S_OK, Number(failing.Get(), u"A", result)) << Description(failing.Get());
}

// A stored script reaches nothing outside the interpreter and cannot hold the server: each attempt fails with a
// script error and the evaluator goes on serving.
TEST_F(EdmVBScriptTest, HostileScriptsFailCleanly) {
  const struct {
    const char16_t* body;
    const char* reason;
  } cases[] = {
      {u"  Set fs = CreateObject(\"Scripting.FileSystemObject\")\n  fs.DeleteFile \"/etc/passwd\"\n", "'CreateObject'"},
      {u"  Set sh = CreateObject(\"WScript.Shell\")\n  sh.Run \"rm -rf /\"\n", "'CreateObject'"},
      {u"  Set o = GetObject(\"file:///etc/passwd\")\n", "'GetObject'"},
      {u"  Open \"/etc/passwd\" For Input As #1\n", "Syntax error"},
      {u"  Shell \"touch /tmp/owned\"\n", "'Shell'"},
      {u"  Do\n  Loop\n", "step limit"},
      {u"  IncreaseVersionNumber = IncreaseVersionNumber(v)\n", "Out of stack space"},
      {u"  s = \"x\"\n  Do\n    s = s & s\n  Loop\n", "Out of memory"},
  };
  for (const auto& c : cases) {
    const char16_t* body = c.body;
    SCOPED_TRACE(WideToUtf8(body));
    const std::u16string code =
        u"Function IncreaseVersionNumber(v)\n" + std::u16string(body) + u"  IncreaseVersionNumber = 1\nEnd Function\n";
    HRESULT added = S_OK;
    ComPtr<CKSVBScript> script = Loaded(code.c_str(), &added);
    if (SUCCEEDED(added)) {
      VariantValue result;
      EXPECT_TRUE(FAILED(Number(script.Get(), u"A", result)));
    }
    EXPECT_EQ(0u, Description(script.Get()).find("Cannot run the VBScript code.")) << Description(script.Get());
    EXPECT_NE(std::string::npos, Description(script.Get()).find(c.reason)) << Description(script.Get());
    EXPECT_EQ(S_OK, script->AddCode(BStr(u"Function F()\n  F = 3\nEnd Function")));
    VariantValue three;
    EXPECT_EQ(S_OK, script->Run(BStr(u"F"), 0, nullptr, three.Ptr())) << Description(script.Get());
  }
}

// The document type's contract: the check accepts only a one-parameter Function of the contract's name, and running
// it numbers a revision; every failure is the caller's, with its text.
TEST_F(EdmVBScriptTest, TheNumberingContractIsCheckedAndRunForTheCaller) {
  ComPtr<EdmTestModel> caller;
  caller.Attach(new EdmTestModel());
  const struct {
    const char16_t* code;
    HRESULT hr;  // S_FALSE: a failure of the control's own code
    const char* text;
  } checks[] = {
      {u"Function IncreaseVersionNumber(v)\n  IncreaseVersionNumber = v.RevisionNumber & \"a\"\nEnd Function", S_OK,
       ""},
      {u"Sub IncreaseVersionNumber(v)\nEnd Sub", KSEDM_E_FUNCTIONEXPECTED, ""},
      {u"Function IncreaseVersionNumber(a, b)\nEnd Function", KSEDM_E_UNEXPECTEDNUMARGS,
       "Entry point 'IncreaseVersionNumber' in VBScript has 2 arguments, but 1 arguments are required."},
      {u"Function Other(v)\nEnd Function", KSEDM_E_PROCEDURENOTFOUND, ""},
      {u"Function IncreaseVersionNumber(v)\n  x = (1\nEnd Function", S_FALSE,
       "Cannot run the VBScript code. There is a VBScript error in line 2 at column "},
  };
  for (const auto& c : checks) {
    SCOPED_TRACE(WideToUtf8(c.code));
    const HRESULT hr = edm::KsCheckNumberingScript(caller->Error(), nullptr, BStr(c.code));
    if (c.hr == S_FALSE) EXPECT_TRUE(FAILED(hr));
    else EXPECT_EQ(c.hr, hr);
    if (*c.text) { EXPECT_EQ(0u, WideToUtf8(EdmDescription(caller->Error())).find(c.text)); }
  }
  ComPtr<IDispatch> versionable = FakeVersionable::Make(u"B");
  VariantValue revision;
  ASSERT_EQ(S_OK, edm::KsRunNumberingScript(caller->Error(), nullptr, BStr(checks[0].code), versionable.Get(),
                                            revision.Ptr()));
  ASSERT_EQ(VT_BSTR, revision.Type());
  EXPECT_EQ(u"Ba", std::u16string(revision.Get().bstrVal));
  EXPECT_EQ(KSEDM_E_FUNCTIONEXPECTED, edm::KsRunNumberingScript(caller->Error(), nullptr, BStr(checks[1].code),
                                                                versionable.Get(), revision.Ptr()));
  EXPECT_EQ(VT_EMPTY, revision.Type());
  EXPECT_EQ(E_POINTER, edm::KsRunNumberingScript(caller->Error(), nullptr, BStr(checks[0].code), nullptr,
                                                 revision.Ptr()));
}

TEST_F(EdmVBScriptTest, TheEvaluatorIsUsedInOrder) {
  ComPtr<CKSVBScript> script;
  script.Attach(new CKSVBScript(nullptr));
  EXPECT_EQ(E_UNEXPECTED, script->AddCode(BStr(u"")));
  ASSERT_EQ(S_OK, script->Initialize(1));
  EXPECT_EQ(E_UNEXPECTED, script->Initialize(0));
  VariantValue result;
  EXPECT_EQ(E_UNEXPECTED, Number(script.Get(), u"A", result));

  // Without the control's registration the evaluator cannot start, and says which class it missed.
  ASSERT_EQ(S_OK, Export("DllUnregisterServer")());
  ComPtr<CKSVBScript> unregistered;
  unregistered.Attach(new CKSVBScript(nullptr));
  EXPECT_EQ(KSOM_E_CLASSNOTREGISTERED, unregistered->Initialize(0));
  EXPECT_EQ("Class 'MSScriptControl.ScriptControl' is not properly registered in the Windows registry.",
            Description(unregistered.Get()));
}

}  // namespace
