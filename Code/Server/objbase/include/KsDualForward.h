// Forwarding of IUnknown and IDispatch for a class that derives CKSBase and one or more interfaces of its own
// (a dual interface, IEnumVARIANT, ...): every interface part of the object shares CKSBase's identity, count and
// standard dispatch. Put KS_FORWARD_TO_CKSBASE in the public section of the class.
#pragma once

#define KS_FORWARD_IUNKNOWN_TO_CKSBASE                                                                    \
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return CKSBase::QueryInterface(riid, ppv); } \
  ULONG AddRef() override { return CKSBase::AddRef(); }                                                   \
  ULONG Release() override { return CKSBase::Release(); }

#define KS_FORWARD_TO_CKSBASE                                                                              \
  KS_FORWARD_IUNKNOWN_TO_CKSBASE                                                                           \
  HRESULT GetTypeInfoCount(UINT* pctinfo) override { return CKSBase::GetTypeInfoCount(pctinfo); }          \
  HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override {                              \
    return CKSBase::GetTypeInfo(iTInfo, lcid, ppTInfo);                                                    \
  }                                                                                                        \
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId)        \
      override {                                                                                           \
    return CKSBase::GetIDsOfNames(riid, rgszNames, cNames, lcid, rgDispId);                                \
  }                                                                                                        \
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,        \
                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {                    \
    return CKSBase::Invoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult, pExcepInfo,          \
                           puArgErr);                                                                      \
  }
