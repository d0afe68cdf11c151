// Cloning: a new repository on a section of its own of the same vault, at the same moment, in the same mode and
// as the same user. The clone listens to its section's events like any opened repository, so changes made
// through it keep the names of documents and folders unique as changes through the original do.
#include "repository/CKSDocumentRepository.h"

#include "edm/KsEdmCodes.h"

#include <Com/BStr.h>
#include <Sync/Sync.h>

#include <new>

// The identity the section's security uses and the account it runs as (LogonAs), to be given to another section.
struct CKSDocumentRepository::SecurityState {
  HANDLE token = nullptr;
  LONG logonAs = 0;
  BStr user;
  BStr domain;
  ~SecurityState() {
    if (token) CloseHandle(token);
  }
};

HRESULT CKSDocumentRepository::CaptureSecurityContext(SecurityState* state) {
  if (!GetSection()) return S_OK;
  ComPtr<IKSSecurityContext5> security;
  HRESULT hr = Error().Ask(Section(), IID_IKSSecurityContext5, &security);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = security->DuplicateTokenToProcess(GetCurrentProcessId(), &state->token))) {
    return Error().TakeOver(hr, security.Get());
  }
  return Error().TakeOverFailure(security->GetLogonAsUser(&state->logonAs, &state->user, &state->domain),
                                 security.Get());
}

// Gives the open section the recorded identity, with the key the section issues for this switch.
HRESULT CKSDocumentRepository::RestoreSecurityState(const SecurityState& state) {
  if (!state.token && !state.logonAs) return S_OK;
  ComPtr<IKSSecurityContext5> security;
  ComPtr<IKSPrivilegedAccessKeys> keys;
  HRESULT hr = Error().Ask(Section(), IID_IKSSecurityContext5, &security);
  if (SUCCEEDED(hr)) hr = Error().Ask(Section(), IID_IKSPrivilegedAccessKeys, &keys);
  if (FAILED(hr)) return hr;
  BSTR key = nullptr;
  if (FAILED(hr = keys->IssueKey(&key))) return Error().TakeOver(hr, keys.Get());
  if (state.token) hr = security->SetIdentityFromProcessToken(state.token, GetCurrentProcessId(), key);
  if (SUCCEEDED(hr) && state.logonAs) hr = security->LogonAs(state.user.Get(), state.domain.Get(), key);
  if (FAILED(hr)) Error().TakeOver(hr, security.Get());
  keys->RevokeKey(key);  // the section takes the text back
  return hr;
}

// What a clone opens: the kept arguments, or those of the section this repository was bound to.
HRESULT CKSDocumentRepository::CopyOpenArgumentsTo(CKSDocumentRepository* clone) {
  clone->userMode_ = userMode_;
  clone->transactionMode_ = transactionMode_;
  clone->moment_ = moment_;
  clone->externalMetaStore_ = externalMetaStore_;
  clone->asyncErrorSink_ = asyncErrorSink_;
  clone->vaultName_ = vaultName_;
  clone->workContextId_ = workContextId_;
  clone->dataStore_ = dataStore_;
  if (dataStore_ || !GetSection()) return S_OK;
  ComPtr<IKSExtendedDataStore2> store;
  HRESULT hr = Section()->get_DataStore(&store);
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  if (FAILED(hr = Error().Ask(store.Get(), IID_IKSDataStore2, &clone->dataStore_))) return hr;
  if (FAILED(hr = Section()->get_Name(&clone->vaultName_))) return Error().TakeOver(hr, Section());
  if (FAILED(hr = Section()->get_OpenMode(&clone->transactionMode_))) return Error().TakeOver(hr, Section());
  DATE moment = 0;
  if (FAILED(hr = GetSection()->get_OpenMoment(&moment))) return Error().TakeOver(hr, Section());
  if (moment != 0) {
    VARIANT date;
    VariantInit(&date);
    date.vt = VT_DATE;
    date.date = moment;
    clone->moment_ = VariantValue(date);
  }
  return S_OK;
}

HRESULT CKSDocumentRepository::Clone(IDispatch** repository) {
  if (!repository) return Error().Raise(E_INVALIDARG);
  *repository = nullptr;
  return Error().Guard([&] {
    if (!dataStore_ && !GetSection()) return Error().Raise(KSEDM_E_CANNOT_REOPEN);
    SecurityState state;
    HRESULT hr = CaptureSecurityContext(&state);
    if (FAILED(hr)) return hr;
    ComPtr<CKSDocumentRepository> clone;
    clone.Attach(new (std::nothrow) CKSDocumentRepository(Module()));
    if (!clone) return Error().Raise(E_OUTOFMEMORY);
    if (FAILED(hr = CopyOpenArgumentsTo(clone.Get()))) return hr;
    hr = clone->ReopenSection();
    if (SUCCEEDED(hr)) hr = clone->RestoreSecurityState(state);
    if (FAILED(hr)) {
      Error().TakeOver(hr, static_cast<IKSDocumentRepository31*>(clone.Get()));
      if (clone->GetSection()) clone->CloseSection(false, nullptr);  // ends its subscription, so it can go
      return hr;
    }
    if (GetSection()) {
      BStr session;
      if (SUCCEEDED(get_SessionIdentification(&session)) && session.Length()) {
        hr = clone->put_SessionIdentification(session.Get());
        if (FAILED(hr)) {
          Error().TakeOver(hr, static_cast<IKSDocumentRepository31*>(clone.Get()));
          clone->CloseSection(false, nullptr);
          return hr;
        }
      }
      Error().Clear();
    }
    *repository = static_cast<IKSDocumentRepository31*>(clone.Detach());
    return S_OK;
  });
}
