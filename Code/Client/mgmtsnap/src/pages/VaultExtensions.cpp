#include "VaultExtensions.h"

#include "ObjectCreation.h"

#include <KsTools/KsToolsConnection.h>

#include <objsrv/KsomSection.h>
#include <vaultsvc/KsRepositoryMaintenance.h>
#include <vaultsvc/KsedmRepository.h>

#include <ComRuntime/Activation.h>

#include <Com/BStr.h>

namespace {

constexpr CLSID kDocumentRepository = {0x87CB6C00, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
constexpr long kTransactionMode = 2;

ComPtr<IKSDocumentRepository> NewRepository(const char16_t* computer) {
  ComPtr<IKSDocumentRepository> repository;
  if (FAILED(KsToolsCreateObjectOnComputer(computer, kDocumentRepository, IID_IKSDocumentRepository,
                                           reinterpret_cast<void**>(&repository))))
    return nullptr;
  return repository;
}

// The open vault's section as its scripting face, asked of the repository's face for callers in another process.
HRESULT OpenSection(IKSDocumentRepository* repository, IDispatch** section) {
  ComPtr<IKSRepositorySection> face;
  HRESULT hr = repository->QueryInterface(IID_IKSRepositorySection, reinterpret_cast<void**>(&face));
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> opened;
  if (FAILED(hr = face->GetOpenSection(&opened))) return hr;
  return opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(section));
}

}  // namespace

const char16_t* VaultExtensions::ProgId(Slot slot) {
  static constexpr const char16_t* kProgIds[kCount] = {
      u"TarnwickECM.AssetManagement.UI.KSCRegister", u"ZIDedurirod.CorvanaUI.Register", u"TarnwickECM.Extensible.UI",
      u"ZIDedurirod.CorvanaUI.RegisterPackages"};
  return kProgIds[slot];
}

ComPtr<IKSExtensionRegistrar> VaultExtensions::Make(const char16_t* computer, const char16_t* progId) {
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(progId, &clsid))) return nullptr;
  ComPtr<IKSExtensionRegistrar> registrar;
  if (SUCCEEDED(KsToolsCreateObjectOnComputer(computer, clsid, IID_IKSExtensionRegistrar,
                                              reinterpret_cast<void**>(&registrar))))
    return registrar;
  // The class may be installed only beside the vault server: its process makes it.
  ComPtr<IKSDocumentRepository> repository = NewRepository(computer);
  ComPtr<IUnknown> made;
  if (!repository || FAILED(KsCreateInstanceInServer(repository.Get(), clsid, &made, progId,
                                                     ObjectCreation::kReportSilent)) || !made)
    return nullptr;
  if (FAILED(made->QueryInterface(IID_IKSExtensionRegistrar, reinterpret_cast<void**>(&registrar)))) return nullptr;
  return registrar;
}

void VaultExtensions::Create(const char16_t* computer) {
  for (int slot = 0; slot < kCount; ++slot) {
    registrars_[slot] = Make(computer, ProgId(static_cast<Slot>(slot)));
    states_[slot] = 0;
  }
}

HRESULT VaultExtensions::Run(Slot slot, Operation operation, const char16_t* computer, const std::u16string& dataStore,
                             const std::u16string& section) {
  IKSExtensionRegistrar* registrar = registrars_[slot].Get();
  if (!registrar) return E_NOINTERFACE;
  states_[slot] = 0;
  ComPtr<IKSDocumentRepository> repository = NewRepository(computer);
  if (!repository) return REGDB_E_CLASSNOTREG;
  VARIANT moment;
  VariantInit(&moment);
  HRESULT hr = repository->OpenRepository(BStr(dataStore).Get(), BStr(section).Get(), &moment, nullptr, VARIANT_TRUE,
                                          nullptr, kTransactionMode, nullptr);
  if (FAILED(hr)) return hr;
  const bool changes = operation != Operation::Query;
  ComPtr<IDispatch> opened;
  hr = OpenSection(repository.Get(), &opened);
  if (SUCCEEDED(hr) && operation == Operation::Register) hr = registrar->Register(opened.Get());
  if (SUCCEEDED(hr) && operation == Operation::Unregister) hr = registrar->Unregister(opened.Get());
  if (SUCCEEDED(hr)) {
    int state = 0;
    hr = registrar->GetRegistrationState(opened.Get(), &state);
    if (SUCCEEDED(hr)) states_[slot] = state;
  }
  opened = nullptr;
  repository->CloseRepository(changes ? VARIANT_TRUE : VARIANT_FALSE);
  return hr;
}
