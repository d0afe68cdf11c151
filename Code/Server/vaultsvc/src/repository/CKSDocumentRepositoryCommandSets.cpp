// Command sets made inside the vault server for a client: objects that run beside the repository, in its process
// and under its identity. Because they run with the server's rights, only the classes that the registration of
// this server's command sets lists are made, and only for a caller who administers the vault: a client cannot
// load just any registered class into the server.
#include "repository/CKSDocumentRepository.h"

#include "repository/KsCommandSetRegistry.h"
#include "edm/KsEdmCodes.h"
#include "KsProductRoot.h"

#include <ComRuntime/Activation.h>
#include <Com/ComBase.h>
#include <Registry/Registry.h>

#include <string>

bool CKSDocumentRepository::IsRegisteredCommandSet(REFGUID cls) {
  const std::u16string path = std::u16string(kKsCommandSetsKey) + u"\\" + CvGuidToString(cls);
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKeyEx(path.c_str(), KEY_READ, &key)) || !key) return false;
  RegCloseKey(key);
  return true;
}

HRESULT CKSDocumentRepository::CreateCommandSet(REFGUID cls, REFIID iid, IUnknown** object) {
  return Error().Guard([&] {
    if (!object) return Error().Raise(E_POINTER);
    *object = nullptr;
    if (cls == GUID_NULL || iid == GUID_NULL) return Error().Raise(E_INVALIDARG);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    if (HRESULT hr = RequireAdministration(); FAILED(hr)) return hr;
    const std::u16string name = CvGuidToString(cls);
    auto refuse = [&](bool append) {
      Error().Raise(KSEDM_E_CANNOTCREATEKSCOMMANDSET, append ? 1 : 0, name.c_str());
      return KSEDM_E_CANNOTCREATEKSCOMMANDSET;
    };
    if (!IsRegisteredCommandSet(cls)) return refuse(false);
    ComPtr<IUnknown> made;
    HRESULT hr = CoCreateInstance(cls, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                  iid, reinterpret_cast<void**>(&made));
    if (FAILED(hr) || !made) return refuse(false);
    ComPtr<IKSCommandSet> commandSet;
    if (SUCCEEDED(made->QueryInterface(IID_IKSCommandSet, reinterpret_cast<void**>(&commandSet)))) {
      hr = commandSet->Initialize(static_cast<IKSDocumentRepository31*>(this));
      if (FAILED(hr)) {
        Error().TakeOver(hr, commandSet.Get());
        return refuse(true);
      }
    }
    *object = made.Detach();
    return S_OK;
  });
}
