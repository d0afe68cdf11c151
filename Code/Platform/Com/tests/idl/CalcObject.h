// A small object implementing the dual test interface ICalc (DispTest.idl) with CvDispatchImpl, for the
// dispatch tests and the Invoke benchmark. Reference-counted; created with one reference.
#pragma once

#include <ComTest/DispTest.h>
#include <Com/BStr.h>
#include <Com/DispatchImpl.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>

#include <atomic>
#include <cmath>
#include <string>

class CalcObject final : public CvDispatchImpl<ICalc> {
 public:
  explicit CalcObject(bool withTypeInfo = true)
      : CvDispatchImpl<ICalc>(withTypeInfo ? CvTypeLib_DispTestLib() : nullptr) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ICalc) {
      *ppv = static_cast<ICalc*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT get_Value(LONG* value) override {
    *value = value_;
    return S_OK;
  }
  HRESULT put_Value(LONG value) override {
    value_ = value;
    return S_OK;
  }
  HRESULT get_Name(BSTR* name) override {
    *name = SysAllocString(name_.c_str());
    return S_OK;
  }
  HRESULT put_Name(BSTR name) override {
    name_ = name ? name : u"";
    return S_OK;
  }
  HRESULT Add(LONG a, LONG b, LONG* sum) override {
    *sum = a + b;
    return S_OK;
  }
  // "<prefix>:<vt of extra>" and ":missing" when the optional argument was left out.
  HRESULT Describe(BSTR prefix, VARIANT extra, BSTR* text) override {
    std::u16string out = prefix ? prefix : u"";
    if (extra.vt == VT_ERROR && extra.scode == DISP_E_PARAMNOTFOUND) {
      out += u":missing";
    } else {
      for (char c : ":" + std::to_string(extra.vt)) out += static_cast<char16_t>(c);
    }
    *text = SysAllocString(out.c_str());
    return S_OK;
  }
  HRESULT Swap(LONG* number, BSTR* text) override {
    *number *= 2;
    std::u16string next = u"<" + std::u16string(*text ? *text : u"") + u">";
    SysFreeString(*text);
    *text = SysAllocString(next.c_str());
    return S_OK;
  }
  HRESULT Fail(LONG hr) override { return CvSetErrorInfo(hr, u"Calc", u"failure requested"); }
  HRESULT Paint(Color color, Color* result) override {
    *result = color == Red ? Blue : Red;
    return S_OK;
  }
  HRESULT Scale(DOUBLE factor, VARIANT_BOOL round, DOUBLE* r) override {
    *r = factor * value_;
    if (round) *r = std::round(*r);
    return S_OK;
  }
  HRESULT Child(ICalc** child) override {
    *child = new CalcObject();
    return S_OK;
  }
  HRESULT get_Item(LONG index, VARIANT* item) override {
    item->vt = VT_I4;
    item->lVal = index * index;
    return S_OK;
  }
  HRESULT putref_Peer(IDispatch* peer) override {
    peerSet_ = peer != nullptr;
    return S_OK;
  }
  HRESULT Greet(BSTR who, BSTR* text) override {
    *text = SysAllocString((u"hello " + std::u16string(who ? who : u"")).c_str());
    return S_OK;
  }
  HRESULT NoId(LONG* value) override {
    *value = 7;
    return S_OK;
  }

  HRESULT Divide(LONG a, LONG b, LONG* remainder, LONG* quotient) override {
    if (b == 0) return E_INVALIDARG;
    *remainder = a % b;
    *quotient = a / b;
    return S_OK;
  }
  HRESULT Split(LONG n, LONG* high, LONG* low) override {
    *high = n / 100;
    *low = n % 100;
    return S_OK;
  }

  bool peerSet() const { return peerSet_; }

 private:
  ~CalcObject() = default;

  std::atomic<ULONG> refs_{1};
  LONG value_ = 0;
  std::u16string name_;
  bool peerSet_ = false;
};
