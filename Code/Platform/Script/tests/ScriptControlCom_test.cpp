// The control as its users reach it: registered by the module, created by its ProgID in a single-threaded
// apartment, used through IScriptControl and late binding; errors by error information and the Error object.
#include "ComContract.h"
#include "FakeDocument.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Modules/Modules.h>
#include <ScriptCom/ScriptControl.h>

#include <gtest/gtest.h>

namespace {

using EntryPoint = HRESULT (*)();

std::u16string Str(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

class ScriptControlComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    module_ = LoadLibraryW(Utf8ToWide(CV_SCRIPT_MODULE).c_str());
    ASSERT_NE(nullptr, module_);
    ASSERT_EQ(S_OK, Export("DllRegisterServer")());
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"MSScriptControl.ScriptControl", &clsid));
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IScriptControl,
                                     reinterpret_cast<void**>(&control_)));
    ASSERT_EQ(S_OK, control_->put_Language(BStr(u"VBScript")));
    ASSERT_EQ(S_OK, control_->put_AllowUI(VARIANT_FALSE));
  }
  void TearDown() override {
    control_ = nullptr;
    CvExpectNoLiveObjects();
    if (module_) {
      EXPECT_EQ(S_OK, Export("DllUnregisterServer")());
      FreeLibrary(module_);
    }
    CoUninitialize();
  }
  EntryPoint Export(const char* name) {
    return reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  std::u16string ErrorDescription() {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK) return u"<none>";
    BStr text;
    info->GetDescription(&text);
    return std::u16string(text.View());
  }

  CvTempStateRoot root_;
  HMODULE module_ = nullptr;
  ComPtr<IScriptControl> control_;
};

TEST_F(ScriptControlComTest, SyntaxErrorComesWithLineAndColumn) {
  HRESULT hr = control_->AddCode(BStr(u"Function F(v)\n  x = 1\n  If x Then\nEnd Function"));
  EXPECT_EQ(hr, MAKE_HRESULT(1, 10, 1012));
  EXPECT_EQ(ErrorDescription(), u"Expected 'If'");
  ComPtr<IScriptError> error;
  ASSERT_EQ(S_OK, control_->get_Error(&error));
  LONG line = 0, column = 0, number = 0;
  error->get_Line(&line);
  error->get_Column(&column);
  error->get_Number(&number);
  EXPECT_EQ(line, 4);
  EXPECT_EQ(column, 5);
  EXPECT_EQ(number, 1012);
  BStr source;
  error->get_Source(&source);
  EXPECT_EQ(source.View(), u"VBScript compilation error");
  EXPECT_EQ(S_OK, error->Clear());
  error->get_Line(&line);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(control_->put_Language(BStr(u"JScript")), E_INVALIDARG);
}

TEST_F(ScriptControlComTest, ProceduresDescribeEntryPoints) {
  ASSERT_EQ(S_OK, control_->AddCode(BStr(u"Function IncreaseVersionNumber(r)\nEnd Function\nSub Two(a, b)\nEnd Sub")));
  ComPtr<IScriptProcedureCollection> procedures;
  ASSERT_EQ(S_OK, control_->get_Procedures(&procedures));
  LONG count = 0;
  procedures->get_Count(&count);
  EXPECT_EQ(count, 2);
  VariantValue key(u"increaseversionnumber");
  ComPtr<IScriptProcedure> procedure;
  ASSERT_EQ(S_OK, procedures->get_Item(key.Get(), &procedure));
  LONG args = 0;
  VARIANT_BOOL returns = VARIANT_FALSE;
  procedure->get_NumArgs(&args);
  procedure->get_HasReturnValue(&returns);
  EXPECT_EQ(args, 1);
  EXPECT_EQ(returns, VARIANT_TRUE);
  ASSERT_EQ(S_OK, procedures->get_Item(VariantValue(LONG{2}).Get(), &procedure));
  BStr name;
  procedure->get_Name(&name);
  EXPECT_EQ(name.View(), u"Two");
  EXPECT_EQ(procedures->get_Item(VariantValue(u"Missing").Get(), &procedure), DISP_E_MEMBERNOTFOUND);
}

TEST_F(ScriptControlComTest, RunPassesObjectsAndReportsRuntimeErrors) {
  ASSERT_EQ(S_OK, control_->AddCode(BStr(u"Function IncreaseVersionNumber(r)\n  IncreaseVersionNumber = r.Name & \"-2\"\n"
                                         u"End Function\nFunction Bad(r)\n  Bad = r.Nope\nEnd Function")));
  ComPtr<IDispatch> document = FakeDocument::Make();
  SAFEARRAY* args = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  static_cast<VARIANT*>(args->pvData)[0].vt = VT_DISPATCH;
  static_cast<VARIANT*>(args->pvData)[0].pdispVal = document.Get();
  document->AddRef();
  VariantValue result;
  EXPECT_EQ(S_OK, control_->Run(BStr(u"IncreaseVersionNumber"), &args, &result));
  EXPECT_EQ(Str(result.Get().bstrVal), u"Spec-2");
  EXPECT_EQ(control_->Run(BStr(u"Bad"), &args, &result), MAKE_HRESULT(1, 10, 438));
  EXPECT_NE(ErrorDescription().find(u"Nope"), std::u16string::npos);
  ComPtr<IScriptError> error;
  control_->get_Error(&error);
  LONG line = 0;
  error->get_Line(&line);
  EXPECT_EQ(line, 5);
  SafeArrayDestroy(args);
}

TEST_F(ScriptControlComTest, ObjectsKeepTheComRules) {
  ASSERT_EQ(S_OK, control_->AddCode(BStr(u"Sub S(a)\nEnd Sub")));
  {
    SCOPED_TRACE("control");
    CvExpectComContract(control_.Get(), {IID_IScriptControl, IID_IDispatch, IID_ISupportErrorInfo});
  }
  ComPtr<IScriptError> error;
  ASSERT_EQ(S_OK, control_->get_Error(&error));
  ComPtr<IScriptProcedureCollection> procedures;
  ASSERT_EQ(S_OK, control_->get_Procedures(&procedures));
  ComPtr<IScriptProcedure> procedure;
  ASSERT_EQ(S_OK, procedures->get_Item(VariantValue(LONG{1}).Get(), &procedure));
  ComPtr<IUnknown> enumerator;
  ASSERT_EQ(S_OK, procedures->get__NewEnum(&enumerator));
  SCOPED_TRACE("parts");
  CvExpectComContract(error.Get(), {IID_IScriptError, IID_IDispatch}, {IID_IScriptControl});
  CvExpectComContract(procedures.Get(), {IID_IScriptProcedureCollection, IID_IDispatch});
  CvExpectComContract(procedure.Get(), {IID_IScriptProcedure, IID_IDispatch});
  CvExpectComContract(enumerator.Get(), {IID_IEnumVARIANT});
}

TEST_F(ScriptControlComTest, LateBoundCallsReachTheControl) {
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(S_OK, control_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Eval")};
  DISPID id = 0;
  ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
  VariantValue expression(u"Len(\"abc\") * 2");
  DISPPARAMS params{expression.Ptr(), nullptr, 1, 0};
  VariantValue result;
  ASSERT_EQ(S_OK, dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result.Ptr(), nullptr, nullptr));
  EXPECT_EQ(result.Type(), VT_I4);
  EXPECT_EQ(result.Get().lVal, 6);
}

}  // namespace
