#include "contentindex/KsIndexContentSearch.h"

#include "CKSContentIndexQuery.h"
#include "CKSError.h"
#include "CKSWrapperCore.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>
#include <Security/Token.h>

#include <algorithm>
#include <cstring>

namespace edm {

struct KsIndexContentSearch::Settings {
  LONG selector = 0;
  BStr machine, user, domain, password;
  BStr catalog;   // sent as the query's catalog
  BStr computer;  // the vault server's computer
};

namespace {

// The server's own identity on this thread for as long as the scope lives. The index server's settings (an account
// and its password among them) are the server's to read for its own connection: a searching user is no manager
// of the server, and the object layer answers them to managers and to the server itself only. Nothing read under
// it reaches the user.
class ServerIdentity {
 public:
  ServerIdentity() : taken_(ImpersonateSelf(SecurityImpersonation) != FALSE) {}
  ~ServerIdentity() {
    if (taken_) RevertToSelf();
  }
  ServerIdentity(const ServerIdentity&) = delete;
  ServerIdentity& operator=(const ServerIdentity&) = delete;
  bool Taken() const { return taken_; }

 private:
  bool taken_;
};

}  // namespace

HRESULT KsIndexContentSearch::ReadSettings(CKSError& error, Settings& settings) {
  IKSInternalSection* section = owner_.GetSection();
  if (!section) return error.Raise(E_UNEXPECTED);
  ComPtr<IKSExtendedDataStore2> store;
  HRESULT hr = section->get_DataStore(&store);
  if (SUCCEEDED(hr) && !store) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, section);
  BStr storeName;
  if (FAILED(hr = section->get_DataStoreName(&storeName))) return error.TakeOver(hr, section);
  ComPtr<IUnknown> serverObject;
  if (FAILED(hr = store->get_Server(&serverObject))) return error.TakeOver(hr, store.Get());
  ComPtr<IKSExtendedServer> server;
  if (FAILED(hr = error.Ask(serverObject.Get(), IID_IKSExtendedServer, &server))) return hr;
  {
    ServerIdentity self;
    if (!self.Taken()) return error.Raise(HRESULT_FROM_WIN32(GetLastError()));
    hr = server->GetFullTextServiceSettings(storeName.Get(), &settings.selector, &settings.machine, &settings.user,
                                            &settings.domain, &settings.password);
  }
  if (FAILED(hr)) return error.TakeOver(hr, server.Get());
  if (FAILED(hr = server->get_ComputerName(&settings.computer))) return error.TakeOver(hr, server.Get());
  // The index server of the first kind knows the data store by its name; the other by the catalog made for it.
  if (settings.selector) {
    settings.catalog = std::move(storeName);
  } else if (FAILED(hr = server->GetFullTextCatalogName(0, storeName.Get(), &settings.catalog))) {
    return error.TakeOver(hr, server.Get());
  }
  return S_OK;
}

HRESULT KsIndexContentSearch::Run(CKSError& error, const Settings& settings, const KsContentTerm* first,
                                  size_t count, std::vector<GUID>* ids) {
  CKSContentIndexQuery query;
  for (size_t i = 0; i < count; ++i) {
    const KsContentTerm& term = first[i];
    HRESULT hr = S_OK;
    switch (term.list) {
      case KsContentTermList::DocumentContent: hr = query.AddDocumentContentTerm(term.text.c_str(), term.marked); break;
      case KsContentTermList::MemoFields: hr = query.AddMemoFieldsTerm(term.text.c_str(), term.marked); break;
      case KsContentTermList::TextAndMemoFields: hr = query.AddTextAndMemoTerm(term.text.c_str(), term.marked); break;
      case KsContentTermList::TextAndAllContent:
        hr = query.AddTextAndAllContentTerm(term.text.c_str(), term.marked);
        break;
    }
    if (FAILED(hr)) return error.Raise(hr);
  }
  return query.Search(error, settings.selector != 0, settings.machine.Get(), settings.user.Get(),
                      settings.domain.Get(), settings.password.Get(), settings.catalog.Get(), settings.computer.Get(),
                      ids);
}

HRESULT KsIndexContentSearch::Find(CKSError& error, const std::vector<KsContentTerm>& terms, bool any,
                                   std::vector<GUID>* ids) {
  if (!ids) return error.Raise(E_POINTER);
  ids->clear();
  if (terms.empty()) return S_OK;
  Settings settings;
  HRESULT hr = ReadSettings(error, settings);
  if (FAILED(hr)) return hr;
  if (!any) return Run(error, settings, terms.data(), terms.size(), ids);
  for (const KsContentTerm& term : terms) {
    if (FAILED(hr = Run(error, settings, &term, 1, ids))) return hr;
  }
  std::sort(ids->begin(), ids->end(), [](const GUID& a, const GUID& b) { return memcmp(&a, &b, sizeof a) < 0; });
  ids->erase(std::unique(ids->begin(), ids->end(), [](const GUID& a, const GUID& b) { return a == b; }), ids->end());
  return S_OK;
}

}  // namespace edm
