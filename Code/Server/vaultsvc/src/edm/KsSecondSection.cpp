#include "edm/KsSecondSection.h"

#include "edm/CKSEDMBase.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomSection.h>

namespace edm {

namespace {

// The second section is opened in the first one's context with this open mode.
constexpr LONG kSecondSectionMode = 2;

}  // namespace

HRESULT KsOpenSecondSection(CKSEDMBase& wrapper, IKSSection** second) {
  if (!second) return wrapper.Error().Raise(E_POINTER);
  *second = nullptr;
  IKSInternalSection* section = wrapper.GetSection();
  if (!section) return wrapper.Error().Raise(E_UNEXPECTED);
  BStr vault;
  ComPtr<IKSExtendedDataStore2> dataStore;
  ComPtr<IKSContext> context;
  HRESULT hr = section->get_Name(&vault);
  if (SUCCEEDED(hr)) hr = section->get_DataStore(&dataStore);
  if (SUCCEEDED(hr)) hr = section->get_Context(&context);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, section);
  hr = dataStore->OpenSection(vault, context.Get(), 0, nullptr, kSecondSectionMode, nullptr, second);
  return FAILED(hr) ? wrapper.Error().TakeOver(hr, dataStore.Get()) : hr;
}

}  // namespace edm
