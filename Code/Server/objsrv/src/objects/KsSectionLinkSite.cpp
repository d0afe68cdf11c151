#include "KsSectionLinkSite.h"

#include "CKSError.h"

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Com/StdInterfaces.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <new>

namespace {

class SectionLinkSite final : public CvObjectRoot, public IKSLinkSectionSite, public IExternalConnection {
 public:
  explicit SectionLinkSite(IKSInternalSection* section) : section_(section) {}

  CV_IUNKNOWN_METHODS
  const CvInterfaceEntry* GetInterfaceTable() const override {
    static const CvInterfaceEntry table[] = {CvEntry<SectionLinkSite, IKSLinkSectionSite>(),
                                             CvEntry<SectionLinkSite, IExternalConnection>(), CvEndEntry()};
    return table;
  }

  HRESULT IdToText(REFGUID id, BSTR* text) override {
    if (!text) return E_INVALIDARG;
    return section_->IdToString(id, text);
  }

  HRESULT OpenTypedObject(REFGUID id, IDispatch** object) override {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    ComPtr<IKSObject> opened;
    HRESULT hr = section_->OpenObject(id, &opened);
    if (FAILED(hr)) return hr;
    ComPtr<IInternalKSObject2> internal;
    hr = opened->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal));
    return FAILED(hr) ? hr : internal->GetTypedObject(object);
  }

  // Strong connections held on what this site made keep the section connected.
  DWORD AddConnection(DWORD kind, DWORD reserved) override {
    ComPtr<IExternalConnection> connection = Connection();
    return connection ? connection->AddConnection(kind, reserved) : 0;
  }
  DWORD ReleaseConnection(DWORD kind, DWORD reserved, BOOL last) override {
    ComPtr<IExternalConnection> connection = Connection();
    return connection ? connection->ReleaseConnection(kind, reserved, last) : 0;
  }

 private:
  ComPtr<IExternalConnection> Connection() {
    ComPtr<IExternalConnection> connection;
    if (FAILED(section_->QueryInterface(IID_IExternalConnection, reinterpret_cast<void**>(&connection)))) {
      connection.Reset();
    }
    return connection;
  }

  ComPtr<IKSInternalSection> section_;
};

}  // namespace

HRESULT KsGetLinkSectionSite(CKSError& error, IKSInternalSection* section, IKSLinkSectionSite** site) {
  *site = nullptr;
  if (!section) return error.Raise(E_UNEXPECTED);
  if (SUCCEEDED(section->QueryInterface(IID_IKSLinkSectionSite, reinterpret_cast<void**>(site)))) return S_OK;
  auto* made = new (std::nothrow) SectionLinkSite(section);
  if (!made) return error.Raise(E_OUTOFMEMORY);
  made->AddRef();
  *site = made;
  return S_OK;
}
