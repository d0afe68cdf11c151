// The order of the calls to the index server is the one the server's query object expects: scope, flags, the
// terms list by list (document content, memo fields, text and all content, text and memo), start, results.

#include "CKSContentIndexQuery.h"

#include "CKSError.h"
#include "KsContentIndexConnections.h"
#include "edm/KsEdmCodes.h"

#include <ComRuntime/Activation.h>
#include <ComRuntime/CallSecurity.h>
#include <Com/OleAuto.h>
#include <ftindex/FtIndexIds.h>

#include <algorithm>
#include <new>
#include <utility>

namespace edm {

namespace {

const OLECHAR* OrEmpty(const OLECHAR* text) { return text ? text : u""; }

ULONG Length(const OLECHAR* text) { return static_cast<ULONG>(std::char_traits<char16_t>::length(OrEmpty(text))); }

// A BSTR copy for the duration of one call (the index server may be in another process).
class CallText {
 public:
  explicit CallText(const OLECHAR* text) : text_(SysAllocString(OrEmpty(text))) {}
  ~CallText() { SysFreeString(text_); }
  CallText(const CallText&) = delete;
  CallText& operator=(const CallText&) = delete;
  BSTR Get() const { return text_; }

 private:
  BSTR text_;
};

// A failure of the index server: its error information is kept, the caller sees the indexer's own code.
HRESULT IndexerFailure(CKSError& error, HRESULT hr, IUnknown* server) {
  error.CopyErrorInfo(hr, server);
  return error.Raise(KSEDM_E_CONTENT_INDEXING_SERVICE, 1);
}

}  // namespace

// ---- Terms

HRESULT CKSContentIndexQuery::AddTerm(std::vector<Term>& list, ULONG kindBit, const OLECHAR* text, bool marked) {
  try {
    list.push_back(Term{std::u16string(OrEmpty(text)), marked ? kTermMarked : 0});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (!kindSet_) {
    flags_ |= kindBit;
    kindSet_ = true;
  }
  return S_OK;
}

HRESULT CKSContentIndexQuery::AddDocumentContentTerm(const OLECHAR* text, bool marked) {
  return AddTerm(documentContent_, kFlagContentOrMemo, text, marked);
}
HRESULT CKSContentIndexQuery::AddMemoFieldsTerm(const OLECHAR* text, bool marked) {
  return AddTerm(memoFields_, kFlagContentOrMemo, text, marked);
}
HRESULT CKSContentIndexQuery::AddTextAndMemoTerm(const OLECHAR* text, bool marked) {
  return AddTerm(textAndMemo_, kFlagTextAndMemo, text, marked);
}
HRESULT CKSContentIndexQuery::AddTextAndAllContentTerm(const OLECHAR* text, bool marked) {
  return AddTerm(textAndAllContent_, kFlagTextAndAllContent, text, marked);
}

// ---- Connection

HRESULT CKSContentIndexQuery::Connect(CKSError& error, bool selector, const OLECHAR* server, const OLECHAR* user,
                                      const OLECHAR* domain, const OLECHAR* password) {
  Disconnect();
  const CLSID& clsid = selector ? CLSID_ContentIndexQuery : CLSID_ContentIndexQueryByCatalog;
  constexpr DWORD kContext = CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
  if (Length(server) == 0) {
    local_ = true;
    HRESULT hr = CoCreateInstance(clsid, nullptr, kContext, IID_IContentIndexQuery, reinterpret_cast<void**>(&query_));
    if (FAILED(hr)) return error.Raise(hr);
    hr = query_->QueryInterface(IID_IContentIndexTerms, reinterpret_cast<void**>(&terms_));
    return FAILED(hr) ? IndexerFailure(error, hr, query_.Get()) : S_OK;
  }
  local_ = false;
  // The account only serves the activation. Search terms and result IDs cross the network: packet privacy, so
  // that they are encrypted and not only signed.
  std::u16string userText(OrEmpty(user)), domainText(OrEmpty(domain)), passwordText(OrEmpty(password));
  COAUTHIDENTITY identity{};
  COAUTHINFO authentication{};
  std::u16string serverText(OrEmpty(server));
  COSERVERINFO serverInfo{};
  serverInfo.pwszName = serverText.data();
  if (!userText.empty()) {
    identity.User = reinterpret_cast<USHORT*>(userText.data());
    identity.UserLength = static_cast<ULONG>(userText.size());
    identity.Domain = reinterpret_cast<USHORT*>(domainText.data());
    identity.DomainLength = static_cast<ULONG>(domainText.size());
    identity.Password = reinterpret_cast<USHORT*>(passwordText.data());
    identity.PasswordLength = static_cast<ULONG>(passwordText.size());
    identity.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
    authentication.dwAuthnSvc = RPC_C_AUTHN_DEFAULT;
    authentication.dwAuthzSvc = RPC_C_AUTHZ_DEFAULT;
    authentication.dwAuthnLevel = RPC_C_AUTHN_LEVEL_PKT_PRIVACY;
    authentication.dwImpersonationLevel = RPC_C_IMP_LEVEL_IMPERSONATE;
    authentication.pAuthIdentityData = &identity;
    serverInfo.pAuthInfo = &authentication;
  }
  MULTI_QI wanted[2] = {{&IID_IContentIndexQuery, nullptr, S_OK}, {&IID_IContentIndexTerms, nullptr, S_OK}};
  HRESULT hr = CoCreateInstanceEx(clsid, nullptr, kContext, &serverInfo, 2, wanted);
  // The password's copy does not outlive the activation.
  std::fill(passwordText.begin(), passwordText.end(), u'\0');
  if (SUCCEEDED(wanted[0].hr) && wanted[0].pItf) query_.Attach(static_cast<IContentIndexQuery*>(wanted[0].pItf));
  if (SUCCEEDED(wanted[1].hr) && wanted[1].pItf) terms_.Attach(static_cast<IContentIndexTerms*>(wanted[1].pItf));
  if (FAILED(hr) && hr != E_NOINTERFACE) return error.Raise(hr);
  if (FAILED(wanted[0].hr)) return error.Raise(wanted[0].hr);
  if (FAILED(wanted[1].hr)) return error.Raise(wanted[1].hr);
  return S_OK;
}

void CKSContentIndexQuery::Disconnect() {
  buffer_.reset();
  results_.Reset();
  terms_.Reset();
  query_.Reset();
}

// ---- Execution

HRESULT CKSContentIndexQuery::SendTerms(IContentIndexTerms* terms) {
  using Send = HRESULT (IContentIndexTerms::*)(BSTR, ULONG);
  const std::pair<const std::vector<Term>*, Send> lists[] = {
      {&documentContent_, &IContentIndexTerms::AddDocumentContentTerm},
      {&memoFields_, &IContentIndexTerms::AddMemoFieldsTerm},
      {&textAndAllContent_, &IContentIndexTerms::AddTextAndAllContentTerm},
      {&textAndMemo_, &IContentIndexTerms::AddTextAndMemoTerm}};
  for (const auto& [list, send] : lists) {
    for (const Term& term : *list) {
      CallText text(term.text.c_str());
      if (!text.Get()) return E_OUTOFMEMORY;
      const HRESULT hr = (terms->*send)(text.Get(), term.flags);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

HRESULT CKSContentIndexQuery::Execute(CKSError& error, bool secondMode, const OLECHAR* catalog,
                                      const OLECHAR* computer) {
  if (!query_ || !terms_) return error.Raise(E_UNEXPECTED);
  results_.Reset();
  // Each execution names its own mode: the bit of an earlier execution would contradict it.
  flags_ = (flags_ & ~(kFlagFirstMode | kFlagSecondMode)) | (secondMode ? kFlagSecondMode : kFlagFirstMode);
  CallText catalogText(catalog), computerText(local_ ? u"" : computer);
  if (!catalogText.Get() || !computerText.Get()) return error.Raise(E_OUTOFMEMORY);
  IUnknown* failing = query_.Get();
  HRESULT hr = query_->SetScope(catalogText.Get(), computerText.Get());
  if (SUCCEEDED(hr)) hr = query_->SetFlags(flags_);
  if (SUCCEEDED(hr)) {
    hr = SendTerms(terms_.Get());
    if (FAILED(hr)) failing = terms_.Get();
  }
  if (SUCCEEDED(hr)) {
    failing = query_.Get();
    hr = query_->Start(0);
  }
  if (SUCCEEDED(hr)) hr = query_->GetResults(&results_);
  if (SUCCEEDED(hr) && !results_) hr = E_POINTER;
  if (FAILED(hr)) {
    results_.Reset();
    return IndexerFailure(error, hr, failing);
  }
  if (!buffer_) {
    buffer_.reset(new (std::nothrow) GUID[kBatch]);
    if (!buffer_) return error.Raise(E_OUTOFMEMORY);
  }
  return S_OK;
}

HRESULT CKSContentIndexQuery::FetchResults(CKSError& error, const GUID** ids, ULONG* count) {
  if (ids) *ids = nullptr;
  if (count) *count = 0;
  if (!ids || !count) return error.Raise(E_POINTER);
  if (!results_ || !buffer_) return error.Raise(E_UNEXPECTED);
  ULONG got = 0;
  const HRESULT hr = results_->Next(kBatch, buffer_.get(), &got);
  *ids = buffer_.get();
  if (FAILED(hr)) return IndexerFailure(error, hr, results_.Get());
  // A server that claims more than it was asked for is not believed past the buffer.
  *count = got > kBatch ? kBatch : got;
  return hr;
}

// ---- One-call search

HRESULT CKSContentIndexQuery::ConnectSearch(CKSError& error, bool selector, const OLECHAR* server,
                                            const OLECHAR* user, const OLECHAR* domain, const OLECHAR* password,
                                            IContentIndexSearch** search) {
  stepwise_ = false;
  HRESULT hr = Connect(error, selector, server, user, domain, password);
  if (FAILED(hr)) return hr;  // raised by Connect
  hr = query_->QueryInterface(IID_IContentIndexSearch, reinterpret_cast<void**>(search));
  if (hr == E_NOINTERFACE) {
    // A server without the one-call search: the connection stays for the step-by-step calls.
    stepwise_ = true;
    return hr;
  }
  if (FAILED(hr)) return IndexerFailure(error, hr, query_.Get());
  Disconnect();
  return S_OK;
}

HRESULT CKSContentIndexQuery::SearchOnce(IContentIndexSearch* search, const OLECHAR* catalog,
                                         const OLECHAR* computer, std::vector<GUID>* ids, IUnknown** failing) {
  *failing = search;
  std::vector<ULONG> kinds, termFlags;
  std::vector<BSTR> texts;
  struct Texts {
    std::vector<BSTR>& list;
    ~Texts() {
      for (BSTR text : list) SysFreeString(text);
    }
  } freed{texts};
  const std::vector<Term>* lists[] = {&documentContent_, &memoFields_, &textAndAllContent_, &textAndMemo_};
  const ULONG listKinds[] = {0, 1, 3, 2};
  try {
    for (size_t i = 0; i < std::size(lists); ++i) {
      for (const Term& term : *lists[i]) {
        texts.push_back(nullptr);
        texts.back() = SysAllocString(term.text.c_str());
        if (!texts.back()) return E_OUTOFMEMORY;
        kinds.push_back(listKinds[i]);
        termFlags.push_back(term.flags);
      }
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  flags_ = (flags_ & ~(kFlagFirstMode | kFlagSecondMode)) | kFlagFirstMode;
  CallText catalogText(catalog), computerText(local_ ? u"" : computer);
  if (!catalogText.Get() || !computerText.Get()) return E_OUTOFMEMORY;
  // The IDs are read straight into the caller's list, kOneCallBatch at a time.
  const size_t before = ids->size();
  ComPtr<IContentIndexResults> rest;
  HRESULT hr = S_OK;
  for (bool first = true;; first = false) {
    const size_t at = ids->size();
    try {
      ids->resize(at + kOneCallBatch);
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
      break;
    }
    ULONG got = 0;
    if (first) {
      hr = search->Search(catalogText.Get(), computerText.Get(), flags_, static_cast<ULONG>(kinds.size()),
                          kinds.data(), texts.data(), termFlags.data(), kOneCallBatch, ids->data() + at, &got, &rest);
    } else {
      *failing = rest.Get();
      hr = rest->Next(kOneCallBatch, ids->data() + at, &got);
    }
    ids->resize(at + (SUCCEEDED(hr) ? std::min(got, kOneCallBatch) : 0));
    if (hr != S_OK) break;
    if (!rest) {
      hr = E_POINTER;
      break;
    }
  }
  if (FAILED(hr)) ids->resize(before);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CKSContentIndexQuery::SearchStepByStep(CKSError& error, const OLECHAR* catalog, const OLECHAR* computer,
                                               std::vector<GUID>* ids) {
  HRESULT hr = Execute(error, false, catalog, computer);
  while (SUCCEEDED(hr)) {
    const GUID* batch = nullptr;
    ULONG got = 0;
    hr = FetchResults(error, &batch, &got);
    if (FAILED(hr)) break;
    try {
      ids->insert(ids->end(), batch, batch + got);
    } catch (const std::bad_alloc&) {
      return error.Raise(E_OUTOFMEMORY);
    }
    if (hr != S_OK) return S_OK;
  }
  return hr;
}

HRESULT CKSContentIndexQuery::Search(CKSError& error, bool selector, const OLECHAR* server, const OLECHAR* user,
                                     const OLECHAR* domain, const OLECHAR* password, const OLECHAR* catalog,
                                     const OLECHAR* computer, std::vector<GUID>* ids) {
  if (!ids) return error.Raise(E_POINTER);
  const bool keep = Length(user) == 0;
  stepwise_ = false;
  const std::u16string serverText(OrEmpty(server));
  for (int attempt = 0;; ++attempt) {
    ComPtr<IContentIndexSearch> search;
    bool made = true;
    HRESULT hr = keep ? KsContentIndexConnections::Get(
                            selector, serverText,
                            [&](IContentIndexSearch** fresh) {
                              return ConnectSearch(error, selector, server, user, domain, password, fresh);
                            },
                            search, &made)
                      : ConnectSearch(error, selector, server, user, domain, password, &search);
    if (FAILED(hr) && stepwise_) return SearchStepByStep(error, catalog, computer, ids);
    if (FAILED(hr)) return hr;  // raised where it failed
    local_ = serverText.empty();
    IUnknown* failing = nullptr;
    hr = SearchOnce(search.Get(), catalog, computer, ids, &failing);
    if (SUCCEEDED(hr)) return S_OK;
    if (keep && KsContentIndexConnections::IsLostConnection(hr)) {
      KsContentIndexConnections::Drop(selector, serverText, search.Get());
      // A connection made for this very search that is already gone is the server's failure, not a stale one.
      if (!made && attempt == 0) continue;
    }
    return IndexerFailure(error, hr, failing);
  }
}

}  // namespace edm
