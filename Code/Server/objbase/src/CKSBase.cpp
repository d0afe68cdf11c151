#include "CKSBase.h"

#include "KsThreadRecord.h"

#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <Com/TypeInfo.h>
#include <ComRuntime/ComRuntime.h>

const GUID KsLibraryTypeLibId = {0x67CB6C82, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

namespace {

std::atomic<KsTrackerFactory> g_trackerFactory{nullptr};

void ReplaceText(BSTR* field, BSTR text) {
  SysFreeString(*field);
  *field = text;
}

}  // namespace

void KsSetRunningObjectTrackerFactory(KsTrackerFactory factory) { g_trackerFactory.store(factory); }

// The creation reference is one of the object's own like every later one, so an aggregated object takes one on
// its outer object for it too; every Release gives one back, the last one included.
CKSBase::CKSBase(IUnknown* outer)
    : typeLibrary_{KsLibraryTypeLibId, kKsTypeLibMajor, kKsTypeLibMinor},
      error_(static_cast<IDispatch*>(this)),
      outer_(outer) {
  if (outer_) outer_->AddRef();
}

CKSBase::~CKSBase() {
  RevokeFromTracker();
  error_.Clear();
  ReleaseTypeInfo();
}

void* CKSBase::GetInterface(REFIID) { return nullptr; }
void* CKSBase::GetInterfaceNoAddRef(REFIID) { return nullptr; }
bool CKSBase::MayDelegate(REFIID) { return true; }
void CKSBase::OnAddRef(LONG) {}
void CKSBase::OnRelease(LONG) {}
int CKSBase::MayDelete() { return 1; }
void CKSBase::OnAddConnection(LONG) {}
void CKSBase::OnReleaseConnection(LONG) {}
void CKSBase::OnLastConnectionReleased() {}

HRESULT CKSBase::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (void* part = GetInterface(riid)) {
    *ppv = part;
    AddRef();
    return S_OK;
  }
  if (void* counted = GetInterfaceNoAddRef(riid)) {
    *ppv = counted;
    return S_OK;
  }
  void* part = nullptr;
  if (riid == IID_IUnknown || riid == IID_ISupportErrorInfo) {
    part = static_cast<ISupportErrorInfo*>(this);
  } else if (riid == IID_IExternalConnection) {
    part = static_cast<IExternalConnection*>(this);
  } else if (riid == IID_IDispatch && dispatchEnabled_) {
    part = static_cast<IDispatch*>(this);
  } else if (riid == IID_IErrorInfo) {
    part = error_.ErrorInfoPart();
  } else if (riid == IID_IKSInternalInfo) {
    part = static_cast<IKSInternalInfo*>(this);
  }
  if (part) {
    *ppv = part;
    AddRef();
    return S_OK;
  }
  if (outer_ && MayDelegate(riid)) return outer_->QueryInterface(riid, ppv);
  return E_NOINTERFACE;
}

ULONG CKSBase::AddRef() {
  if (outer_) outer_->AddRef();
  refs_.fetch_add(1);
  LONG count = refs_.load();
  OnAddRef(count);
  return static_cast<ULONG>(count);
}

ULONG CKSBase::Release() {
  IUnknown* outer = outer_;
  LONG count = refs_.fetch_sub(1) - 1;
  if (count == 0) {
    OnRelease(0);
    if (MayDelete()) delete this;
  } else {
    OnRelease(count);
  }
  if (outer) outer->Release();
  return static_cast<ULONG>(count);
}

// ---- Dispatch

void CKSBase::InitTypeInfo(REFIID iid, void* target) {
  if (stdDispatch_) {
    stdDispatch_->Release();
    stdDispatch_ = nullptr;
  }
  dispatchEnabled_ = true;
  dispatchIid_ = iid;
  dispatchTarget_ = target;
}

void CKSBase::InitTypeInfo(const KsTypeLibrary& library, REFIID iid, void* target) {
  InitTypeInfo(iid, target);
  typeLibrary_ = library;
}

void CKSBase::InitTypeInfoFrom(ITypeInfo* typeInfo, REFIID iid, void* target) {
  InitTypeInfo(iid, target);
  if (typeInfo) typeInfo->AddRef();
  if (ownTypeInfo_) ownTypeInfo_->Release();
  ownTypeInfo_ = typeInfo;
}

void CKSBase::ReleaseTypeInfo() {
  if (ownTypeInfo_) ownTypeInfo_->Release();
  ownTypeInfo_ = nullptr;
  if (stdDispatch_) stdDispatch_->Release();
  stdDispatch_ = nullptr;
  dispatchTarget_ = nullptr;
}

HRESULT CKSBase::GetStdDispatch(IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!stdDispatch_ && dispatchTarget_) {
    ITypeInfo* typeInfo = ownTypeInfo_;
    if (typeInfo) {
      typeInfo->AddRef();
    } else {
      ITypeLib* library = nullptr;
      if (SUCCEEDED(LoadRegTypeLib(typeLibrary_.id, typeLibrary_.major, typeLibrary_.minor, LOCALE_USER_DEFAULT,
                                   &library))) {
        library->GetTypeInfoOfGuid(dispatchIid_, &typeInfo);
        library->Release();
      }
    }
    if (typeInfo) {
      IUnknown* made = nullptr;
      if (SUCCEEDED(CreateStdDispatch(nullptr, dispatchTarget_, typeInfo, &made)) && made) {
        made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&stdDispatch_));
        made->Release();
      }
      typeInfo->Release();
    }
  }
  if (!stdDispatch_) return E_NOTIMPL;
  stdDispatch_->AddRef();
  *out = stdDispatch_;
  return S_OK;
}

HRESULT CKSBase::GetTypeInfoCount(UINT* pctinfo) {
  IDispatch* dispatch = nullptr;
  HRESULT hr = GetStdDispatch(&dispatch);
  if (FAILED(hr)) return hr;
  hr = dispatch->GetTypeInfoCount(pctinfo);
  dispatch->Release();
  return hr;
}

HRESULT CKSBase::GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) {
  IDispatch* dispatch = nullptr;
  HRESULT hr = GetStdDispatch(&dispatch);
  if (FAILED(hr)) return hr;
  hr = dispatch->GetTypeInfo(iTInfo, lcid, ppTInfo);
  dispatch->Release();
  return hr;
}

HRESULT CKSBase::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) {
  IDispatch* dispatch = nullptr;
  HRESULT hr = GetStdDispatch(&dispatch);
  if (FAILED(hr)) return hr;
  hr = dispatch->GetIDsOfNames(riid, rgszNames, cNames, lcid, rgDispId);
  dispatch->Release();
  return hr;
}

HRESULT CKSBase::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                        VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  IDispatch* dispatch = nullptr;
  HRESULT hr = GetStdDispatch(&dispatch);
  if (FAILED(hr)) return hr;
  hr = dispatch->Invoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
  dispatch->Release();
  if (FAILED(hr) && pExcepInfo) {
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info) {
      BSTR text = nullptr;
      info->GetSource(&text);
      ReplaceText(&pExcepInfo->bstrSource, text);
      text = nullptr;
      info->GetDescription(&text);
      ReplaceText(&pExcepInfo->bstrDescription, text);
      text = nullptr;
      info->GetHelpFile(&text);
      ReplaceText(&pExcepInfo->bstrHelpFile, text);
      info->GetHelpContext(&pExcepInfo->dwHelpContext);
      info->Release();
    }
    if (pExcepInfo->scode == 0) pExcepInfo->scode = hr;
  }
  return hr;
}

// ---- External connections

void CKSBase::RegisterWithTracker() {
  if (tracker_ || form_ != KsBaseForm::ObjectLayer) return;
  KsTrackerFactory factory = g_trackerFactory.load();
  IKSRunningObjectTracker* tracker = factory ? factory() : nullptr;
  if (!tracker) return;
  IUnknown* self = static_cast<IExternalConnection*>(this);
  if (FAILED(tracker->Register(self, &ownCookie_))) {
    tracker->Release();
    return;
  }
  if (outer_ && FAILED(tracker->Register(outer_, &outerCookie_))) {
    tracker->Revoke(ownCookie_, self);
    tracker->Release();
    return;
  }
  tracker_ = tracker;
}

void CKSBase::RevokeFromTracker() {
  if (!tracker_) return;
  tracker_->Revoke(ownCookie_, static_cast<IExternalConnection*>(this));
  if (outer_) tracker_->Revoke(outerCookie_, outer_);
  tracker_->Release();
  tracker_ = nullptr;
}

// The object layer answers the unchanged strong count to a connection of another type; the vault server 0.
DWORD CKSBase::WeakConnectionAnswer() const {
  return form_ == KsBaseForm::ObjectLayer ? static_cast<DWORD>(strong_.load()) : 0;
}

DWORD CKSBase::AddConnection(DWORD extconn, DWORD) {
  if (!(extconn & EXTCONN_STRONG)) return WeakConnectionAnswer();
  RegisterWithTracker();
  if (KsThreadRecord* record = KsGetThreadRecord()) record->strongConnections.fetch_add(1);
  LONG count = strong_.fetch_add(1) + 1;
  OnAddConnection(count);
  return static_cast<DWORD>(count);
}

DWORD CKSBase::ReleaseConnection(DWORD extconn, DWORD, BOOL lastReleaseCloses) {
  if (!(extconn & EXTCONN_STRONG)) return WeakConnectionAnswer();
  LONG count = strong_.fetch_sub(1) - 1;
  OnReleaseConnection(count);
  if (count == 0) {
    OnLastConnectionReleased();
    if (lastReleaseCloses && form_ == KsBaseForm::VaultServer) {
      CoDisconnectObject(static_cast<IExternalConnection*>(this), 0);
    }
  }
  if (KsThreadRecord* record = KsGetThreadRecord()) record->strongConnections.fetch_sub(1);
  return static_cast<DWORD>(count);
}

// ---- Error information

HRESULT CKSBase::PublishError() { return error_.Publish(); }

HRESULT CKSBase::InterfaceSupportsErrorInfo(REFIID riid) {
  if (!error_.ErrorTable()) return S_FALSE;
  GUID held{};
  error_.GetGUID(&held);
  if (riid == held || riid == IID_IUnknown) return PublishError();
  IUnknown* answering = static_cast<IUnknown*>(GetInterface(riid));
  if (answering) {
    AddRef();
  } else {
    answering = static_cast<IUnknown*>(GetInterfaceNoAddRef(riid));
  }
  if (!answering) {
    if (dispatchEnabled_ && (riid == IID_IDispatch || riid == dispatchIid_)) return PublishError();
    return S_FALSE;
  }
  IErrorInfo* other = nullptr;
  if (SUCCEEDED(answering->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&other))) && other) {
    if (other != error_.ErrorInfoPart()) {
      error_.Clear();
      BSTR text = nullptr;
      if (SUCCEEDED(other->GetDescription(&text))) {
        error_.SetDescription(text);
        SysFreeString(text);
      }
      GUID guid{};
      if (SUCCEEDED(other->GetGUID(&guid))) error_.SetGUID(guid);
      DWORD context = 0;
      if (SUCCEEDED(other->GetHelpContext(&context))) error_.SetHelpContext(context);
      text = nullptr;
      if (SUCCEEDED(other->GetHelpFile(&text))) {
        error_.SetHelpFile(text);
        SysFreeString(text);
      }
      text = nullptr;
      if (SUCCEEDED(other->GetSource(&text))) {
        error_.SetSource(text);
        SysFreeString(text);
      }
    }
    other->Release();
  }
  answering->Release();
  return PublishError();
}

// ---- Internal flags

HRESULT CKSBase::GetInternalFlags(LONG* flags) {
  if (!flags) return E_INVALIDARG;
  *flags = flags_.load();
  return S_OK;
}

HRESULT CKSBase::SetInternalFlags(LONG bits) {
  flags_.fetch_or(bits);
  return S_OK;
}

HRESULT CKSBase::ClearInternalFlags(LONG bits) {
  flags_.fetch_and(~bits);
  return S_OK;
}
