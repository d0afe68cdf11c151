// The vault's redline layer definitions: one stream in the storage "RDLNLYRS" of the environment's object. Every
// client that shows redlines reads them; they are part of the configuration, so only a caller who may change the
// configuration gets the stream for writing. The storage asks no privilege of its own, so without this rule the
// object's edit right alone would let any editor rewrite the layers of the whole vault.
#include "environment/CKSEDMEnvironment.h"

#include "privileges/KsConfigurationChange.h"
#include "edm/KsEdmCodes.h"

#include <Com/BStr.h>
#include <objsrv/KsomSchema.h>

namespace edm {

namespace {

constexpr OLECHAR kLayersStorage[] = u"RDLNLYRS";
constexpr LONG kReadMode = 0;
constexpr LONG kReadWriteMode = 2;

}  // namespace

HRESULT CKSEDMEnvironment::get_RedlineLayers(IUnknown** stream) {
  if (!stream) return Error().Raise(E_INVALIDARG);
  *stream = nullptr;
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  IInternalKSObject2* own = PersistentObject();
  if (!own) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  bool mayChange = false;
  if (FAILED(hr = KsMayChangeConfiguration(*this, &mayChange))) return hr;
  ComPtr<IKSClass> cls;
  if (FAILED(hr = own->GetClass(&cls))) return Error().TakeOver(hr, own);
  ComPtr<IDispatch> storage;
  hr = cls->GetStorage(BStr(kLayersStorage).Get(), &storage);
  if (FAILED(hr)) return Error().TakeOver(hr, cls.Get());
  const LONG mode = mayChange ? kReadWriteMode : kReadMode;
  hr = own->OpenStorageStream(0, storage.Get(), mode, IID_IStream, stream);
  if (FAILED(hr)) return Error().TakeOver(hr, own);
  // The object layer may give a writer a stream for reading only (a frozen object): said the same way.
  return mode == kReadMode ? S_FALSE : hr;
}

}  // namespace edm
