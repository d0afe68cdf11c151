#include "CKSPrivilegedAccess.h"

#include "CKSError.h"

#include <Sync/KernelObject.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

CKSPrivilegedAccess::CKSPrivilegedAccess(CKSError& error) : error_(error) {}

CKSPrivilegedAccess::~CKSPrivilegedAccess() {
  if (active_ && context_) {
    // Back to the token in use before, which leaves this record's level of the mode. Without a kept token the
    // switch would have to be asked with none, which enters the mode again: the level is left by itself then.
    // The result is not examined (nothing could be done about it here).
    if (process_) {
      context_->TestIdentityFromProcessToken(process_, GetCurrentProcessId(), key_);
    } else {
      keys_->LeavePrivilegedMode(key_);
    }
    active_ = 0;
    RefreshSection();
  }
  Clear();
}

void CKSPrivilegedAccess::Clear() {
  if (key_ && keys_) keys_->RevokeKey(key_);  // the section frees it
  key_ = nullptr;
  keys_ = nullptr;
  context_ = nullptr;
  if (process_) CloseHandle(process_);
  process_ = nullptr;
  held_ = nullptr;
  section_ = nullptr;
}

void CKSPrivilegedAccess::SetHeldObject(IUnknown* object) {
  held_ = nullptr;
  if (object) object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&held_));
}

HRESULT CKSPrivilegedAccess::Enter(IUnknown* section) {
  if (!section) return error_.Raise(E_INVALIDARG);
  if (active_) return error_.Raise(E_UNEXPECTED);  // one switch per record
  ComPtr<IInternalKSObject2> held = std::move(held_);  // an object given before Enter is refreshed with it
  Clear();
  held_ = std::move(held);
  requested_ = 1;
  section_ = section;
  HRESULT hr = section->QueryInterface(IID_IKSPrivilegedAccessKeys, reinterpret_cast<void**>(&keys_));
  if (FAILED(hr)) return error_.CopyErrorInfo(hr, section), hr;
  hr = keys_->IssueKey(&key_);
  if (FAILED(hr)) return error_.CopyErrorInfo(hr, keys_.Get()), hr;
  hr = section->QueryInterface(IID_IKSSecurityContext, reinterpret_cast<void**>(&context_));
  if (FAILED(hr)) return error_.CopyErrorInfo(hr, section), hr;
  DWORD processId = GetCurrentProcessId();
  HANDLE token = nullptr;
  hr = context_->DuplicateTokenToProcess(processId, &token);
  if (FAILED(hr)) {
    error_.CopyErrorInfo(hr, context_.Get());  // taken over; privileged mode is still entered
  } else {
    if (process_) CloseHandle(process_);
    process_ = token;
  }
  hr = context_->TestIdentityFromProcessToken(nullptr, processId, key_);
  if (FAILED(hr)) return error_.CopyErrorInfo(hr, context_.Get()), hr;
  active_ = 1;
  return RefreshSection();
}

HRESULT CKSPrivilegedAccess::RefreshSection() {
  if (!section_) return S_OK;
  if (held_) {
    HRESULT hr = held_->EvaluateAccess();
    if (FAILED(hr)) return error_.CopyErrorInfo(hr, held_.Get()), hr;
  }
  ComPtr<IKSExtendedSection> live;
  HRESULT hr = section_->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&live));
  if (FAILED(hr)) return error_.CopyErrorInfo(hr, section_.Get()), hr;
  hr = live->FlushObjectCache();
  if (FAILED(hr)) error_.CopyErrorInfo(hr, live.Get());
  return hr;
}
