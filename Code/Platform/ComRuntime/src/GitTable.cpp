// CvGlobalInterfaceTable: the process's global interface table. Entries keep a strong reference (and a strong
// connection) to an interface of the registering apartment; fetching from another apartment hands it over
// through that apartment, so the object is touched only there.
#include "ApartmentState.h"

#include <ComRuntime/GlobalInterfaceTable.h>

#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>

#include <map>
#include <mutex>

namespace {

class CvGlobalInterfaceTable final : public IGlobalInterfaceTable {
 public:
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (iid != IID_IUnknown && iid != IID_IGlobalInterfaceTable) return E_NOINTERFACE;
    *ppv = static_cast<IGlobalInterfaceTable*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }  // one object for the life of the process
  ULONG Release() override { return 1; }

  HRESULT RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) override {
    return CvComBoundary([&]() -> HRESULT {
      if (!pUnk || !pdwCookie) return E_INVALIDARG;
      *pdwCookie = 0;
      CvApartment* here = CvCurrentApartment();
      if (!here) return CO_E_NOTINITIALIZED;
      ComPtr<IUnknown> itf;
      HRESULT hr = pUnk->QueryInterface(riid, reinterpret_cast<void**>(&itf));
      if (FAILED(hr)) return hr;
      SetConnection(itf.Get(), true);
      std::lock_guard<std::mutex> lock(mu_);
      if (++next_ == 0) ++next_;
      *pdwCookie = next_;
      entries_[next_] = Entry{itf.Detach(), CvApartmentRef(here)};
      return S_OK;
    });
  }

  HRESULT RevokeInterfaceFromGlobal(DWORD dwCookie) override {
    return CvComBoundary([&]() -> HRESULT {
      if (!CvCurrentApartment()) return CO_E_NOTINITIALIZED;
      Entry e;
      {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = entries_.find(dwCookie);
        if (it == entries_.end()) return E_INVALIDARG;
        e = it->second;
        entries_.erase(it);
      }
      auto body = [&]() -> HRESULT {
        SetConnection(e.itf, false);
        e.itf->Release();
        return S_OK;
      };
      CvRunOnApartment(e.owner.Get(), body);  // an ended apartment keeps its objects
      return S_OK;
    });
  }

  HRESULT GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void** ppv) override {
    return CvComBoundary([&]() -> HRESULT {
      if (!ppv) return E_INVALIDARG;
      *ppv = nullptr;
      CvApartment* here = CvCurrentApartment();
      if (!here) return CO_E_NOTINITIALIZED;
      Entry e;
      {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = entries_.find(dwCookie);
        if (it == entries_.end()) return E_INVALIDARG;
        e = it->second;
        e.itf->AddRef();  // counts are atomic; the reference is dropped on the owner below
      }
      auto body = [&]() -> HRESULT {
        HRESULT hr = CvMarshalBetween(e.itf, riid, e.owner.Get(), here, ppv);
        e.itf->Release();
        return hr;
      };
      return CvRunOnApartment(e.owner.Get(), body);
    });
  }

 private:
  struct Entry {
    IUnknown* itf = nullptr;  // owned by the table
    CvApartmentRef owner;
  };

  static void SetConnection(IUnknown* itf, bool add) {
    ComPtr<IExternalConnection> ext;
    if (FAILED(itf->QueryInterface(IID_IExternalConnection, reinterpret_cast<void**>(&ext)))) return;
    if (add) {
      ext->AddConnection(EXTCONN_STRONG, 0);
    } else {
      ext->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
    }
  }

  std::mutex mu_;
  DWORD next_ = 0;                  // mu_
  std::map<DWORD, Entry> entries_;  // mu_
};

}  // namespace

extern "C" HRESULT CvGetGlobalInterfaceTable(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  static auto* table = new CvGlobalInterfaceTable;  // never destroyed: entries may outlive static destruction
  return CvComBoundary([&] { return table->QueryInterface(riid, ppv); });
}
