// Late-bound calls through the dispatch driver, and the adapters that present outside behaviour and extension
// objects through the library's own interfaces.
#include "AutomationTestObjects.h"

#include "CKSDispatchDriver.h"
#include "_KSLogicExtension.h"
#include "_KSSystemBehavior.h"

namespace {

class DispatchDriverTest : public KsAutomationTest {
 protected:
  DispatchDriverTest() { driver_.Attach(new CKSDispatchDriver(static_cast<IDispatch*>(target_.Get()), false)); }

  ComPtr<KsTestDispatch> target_ = KsTestMake<KsTestDispatch>();
  ComPtr<CKSDispatchDriver> driver_;
};

TEST_F(DispatchDriverTest, ArgumentsArePlacedLastFirstWithTheirTypes) {
  const BYTE types[] = {VT_I4, VT_BSTR, VT_BOOL, 0};
  ASSERT_EQ(S_OK, driver_->InvokeHelper(9, DISPATCH_METHOD, VT_EMPTY, nullptr, types, 7, nullptr, 2));
  ASSERT_EQ(1u, target_->calls.size());
  const auto& args = target_->calls[0].args;
  ASSERT_EQ(3u, args.size());
  EXPECT_EQ(VT_BOOL, args[0].vt);
  EXPECT_EQ(VARIANT_TRUE, args[0].boolVal);
  EXPECT_EQ(VT_BSTR, args[1].vt);
  EXPECT_EQ(nullptr, args[1].bstrVal);
  EXPECT_EQ(VT_I4, args[2].vt);
  EXPECT_EQ(7, args[2].lVal);
  EXPECT_EQ(0u, target_->calls[0].params.cNamedArgs);

  const BYTE single[] = {VT_R4, 0};
  ASSERT_EQ(S_OK, driver_->InvokeHelper(9, DISPATCH_METHOD, VT_EMPTY, nullptr, single, 1.5));
  EXPECT_EQ(VT_R8, target_->calls[1].args[0].vt);
  EXPECT_EQ(1.5, target_->calls[1].args[0].dblVal);
}

TEST_F(DispatchDriverTest, APropertyPutNamesItsArgument) {
  std::u16string seen;
  DISPID named = 0;
  target_->onInvoke = [&](VARIANT*, EXCEPINFO*) {
    const auto& call = target_->calls.back();
    seen = call.args[0].bstrVal;
    named = call.params.cNamedArgs == 1 ? call.params.rgdispidNamedArgs[0] : 0;
    return S_OK;
  };
  const char16_t text[] = u"value";
  const BYTE types[] = {VT_BSTR, 0};
  ASSERT_EQ(S_OK, driver_->InvokeHelper(3, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, types, text));
  EXPECT_EQ(u"value", seen);
  EXPECT_EQ(DISPID_PROPERTYPUT, named);
  EXPECT_NE(static_cast<const void*>(text), static_cast<const void*>(target_->calls[0].args[0].bstrVal));
}

// Only the strings the driver copies are freed after the call: a VARIANT passed by value stays the caller's.
TEST_F(DispatchDriverTest, AVariantArgumentStaysTheCallers) {
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_BSTR;
  item.bstrVal = SysAllocString(u"caller's item");
  BSTR seen = nullptr;
  target_->onInvoke = [&](VARIANT*, EXCEPINFO*) {
    seen = target_->calls.back().args[1].bstrVal;
    return S_OK;
  };
  const BYTE types[] = {VT_VARIANT, VT_BSTR, 0};
  ASSERT_EQ(S_OK, driver_->InvokeHelper(2, DISPATCH_METHOD, VT_EMPTY, nullptr, types, &item, u"copied"));
  EXPECT_EQ(item.bstrVal, seen);
  EXPECT_EQ(u"caller's item", std::u16string(item.bstrVal));
  EXPECT_EQ(S_OK, VariantClear(&item));  // a second free here would abort
}

TEST_F(DispatchDriverTest, ResultsAreConvertedToTheAskedType) {
  target_->onInvoke = [](VARIANT* result, EXCEPINFO*) {
    result->vt = VT_I4;
    result->lVal = 5;
    return S_OK;
  };
  BSTR text = nullptr;
  ASSERT_EQ(S_OK, driver_->InvokeHelper(1, DISPATCH_PROPERTYGET, VT_BSTR, &text, nullptr));
  EXPECT_EQ(u"5", std::u16string(text));
  SysFreeString(text);
  int flag = -7;
  ASSERT_EQ(S_OK, driver_->InvokeHelper(1, DISPATCH_PROPERTYGET, VT_BOOL, &flag, nullptr));
  EXPECT_EQ(1, flag);
  SHORT small = 0;
  ASSERT_EQ(S_OK, driver_->InvokeHelper(1, DISPATCH_PROPERTYGET, VT_I2, &small, nullptr));
  EXPECT_EQ(5, small);
  IDispatch* object = nullptr;
  EXPECT_EQ(DISP_E_TYPEMISMATCH, driver_->InvokeHelper(1, DISPATCH_PROPERTYGET, VT_DISPATCH, &object, nullptr));
}

TEST_F(DispatchDriverTest, ExceptionsOfTheTargetBecomeItsCodeAndText) {
  struct Case {
    const char* name;
    SCODE scode;
    HRESULT expected;
  } cases[] = {{"own code", KSOM_E_OBJECTNOTFOUND, KSOM_E_OBJECTNOTFOUND},
               {"no code", 0, DISP_E_EXCEPTION}};  // never reported as success
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target_->onInvoke = [&](VARIANT*, EXCEPINFO* excep) {
      excep->scode = c.scode;
      excep->bstrDescription = SysAllocString(u"script failed");
      excep->bstrSource = SysAllocString(u"Script");
      return DISP_E_EXCEPTION;
    };
    EXPECT_EQ(c.expected, driver_->InvokeHelper(1, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr));
    EXPECT_EQ(u"script failed", KsTestThreadErrorText());
  }
}

TEST_F(DispatchDriverTest, CallsByNameAndWithoutTarget) {
  target_->members = {{u"Run", 42}};
  EXPECT_EQ(S_OK, driver_->InvokeByName(u"Run", DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr));
  EXPECT_EQ(42, target_->calls.back().id);
  EXPECT_EQ(DISP_E_UNKNOWNNAME, driver_->InvokeByName(u"Walk", DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr));
  EXPECT_NE(std::u16string::npos, KsTestThreadErrorText().find(u"Walk"));

  ComPtr<CKSDispatchDriver> empty;
  empty.Attach(new CKSDispatchDriver());
  EXPECT_EQ(E_FAIL, empty->InvokeHelper(1, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr));
  EXPECT_EQ(E_FAIL, empty->InvokeByName(u"Run", DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr));
}

// A behaviour that implements IKSRegisterBehavior itself.
class KsTestBehavior : public KsTestDispatch, public IKSRegisterBehavior {
 public:
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntryAs<KsTestBehavior, IKSRegisterBehavior>(IID_IKSRegisterBehavior),
                                             CvChainEntry(&KsTestDispatch::Table), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  CV_IUNKNOWN_METHODS
  HRESULT GetTypeInfoCount(UINT* count) override { return KsTestDispatch::GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override { return KsTestDispatch::GetTypeInfo(i, l, t); }
  HRESULT GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) override {
    return KsTestDispatch::GetIDsOfNames(r, n, c, l, d);
  }
  HRESULT Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e, UINT* a) override {
    return KsTestDispatch::Invoke(d, r, l, f, p, v, e, a);
  }
  HRESULT RegisterSystemBehaviors(IDispatch* section) override {
    registered = section;
    if (throws) throw 1;
    return S_OK;
  }
  IDispatch* registered = nullptr;
  bool throws = false;
};

TEST_F(DispatchDriverTest, SystemBehaviorCallsTheInterfaceOrTheMemberByName) {
  ComPtr<IDispatch> section = NewObject();

  // Only IDispatch: the member "RegisterSystemBehaviors" with one VT_DISPATCH argument.
  target_->members = {{u"RegisterSystemBehaviors", 5}};
  ComPtr<IKSRegisterBehavior> adapter;
  ASSERT_EQ(S_OK, _KSSystemBehavior::CreateInstance(static_cast<IDispatch*>(target_.Get()), &adapter));
  ASSERT_EQ(S_OK, adapter->RegisterSystemBehaviors(section.Get()));
  ASSERT_EQ(1u, target_->calls.size());
  EXPECT_EQ(5, target_->calls[0].id);
  ASSERT_EQ(1u, target_->calls[0].args.size());
  EXPECT_EQ(VT_DISPATCH, target_->calls[0].args[0].vt);
  EXPECT_EQ(section.Get(), target_->calls[0].args[0].pdispVal);

  // Without the member: the lookup's failure, naming it.
  ComPtr<KsTestDispatch> silent = KsTestMake<KsTestDispatch>();
  ASSERT_EQ(S_OK, _KSSystemBehavior::CreateInstance(static_cast<IDispatch*>(silent.Get()), &adapter));
  EXPECT_EQ(DISP_E_UNKNOWNNAME, adapter->RegisterSystemBehaviors(section.Get()));
  EXPECT_NE(std::u16string::npos, KsTestThreadErrorText().find(u"RegisterSystemBehaviors"));

  // With the interface: called directly; an exception becomes E_FAIL.
  ComPtr<KsTestBehavior> behavior = KsTestMake<KsTestBehavior>();
  ASSERT_EQ(S_OK, _KSSystemBehavior::CreateInstance(static_cast<KsTestDispatch*>(behavior.Get()), &adapter));
  EXPECT_EQ(S_OK, adapter->RegisterSystemBehaviors(section.Get()));
  EXPECT_EQ(section.Get(), behavior->registered);
  EXPECT_TRUE(behavior->calls.empty());
  behavior->throws = true;
  EXPECT_EQ(E_FAIL, adapter->RegisterSystemBehaviors(section.Get()));
}

class KsTestExtension : public KsTestDispatch, public IKSLogicExtension {
 public:
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntryAs<KsTestExtension, IKSLogicExtension>(IID_IKSLogicExtension),
                                             CvChainEntry(&KsTestDispatch::Table), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  CV_IUNKNOWN_METHODS
  HRESULT GetTypeInfoCount(UINT* count) override { return KsTestDispatch::GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override { return KsTestDispatch::GetTypeInfo(i, l, t); }
  HRESULT GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) override {
    return KsTestDispatch::GetIDsOfNames(r, n, c, l, d);
  }
  HRESULT Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e, UINT* a) override {
    return KsTestDispatch::Invoke(d, r, l, f, p, v, e, a);
  }
  HRESULT Initialize(IDispatch*, IDispatch*) override {
    if (throws) throw 1;
    return result == S_OK ? S_OK : CvSetErrorInfo(result, u"Extension", u"extension refused");
  }
  HRESULT Terminate() override { return S_OK; }
  HRESULT result = S_OK;
  bool throws = false;
};

TEST_F(DispatchDriverTest, LogicExtensionAdapterErrorPaths) {
  ComPtr<KsTestExtension> extension = KsTestMake<KsTestExtension>();
  ComPtr<_KSLogicExtension> adapter;
  adapter.Attach(new _KSLogicExtension(extension.Get(), nullptr, u"Extension"));
  ComPtr<_KSLogicExtension> empty;
  empty.Attach(new _KSLogicExtension(nullptr, nullptr, nullptr));
  EXPECT_EQ(E_UNEXPECTED, empty->Terminate());

  struct Case {
    const char* name;
    HRESULT result;
    bool throws;
    HRESULT expected;
    const char16_t* text;
  } cases[] = {{"passes", S_OK, false, S_OK, nullptr},
               {"refuses", KSOM_E_READONLYCOLLECTION, false, KSOM_E_READONLYCOLLECTION, u"extension refused"},
               {"throws", S_OK, true, E_FAIL, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    extension->result = c.result;
    extension->throws = c.throws;
    EXPECT_EQ(c.expected, adapter->Initialize(nullptr, nullptr));
    if (c.text) {
      EXPECT_EQ(c.text, KsTestThreadErrorText());
    }
  }
  EXPECT_EQ(S_OK, adapter->Terminate());
}

}  // namespace
