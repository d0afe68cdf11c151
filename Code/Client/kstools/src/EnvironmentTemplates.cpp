// Environment templates and the full-text filter: the calls this library makes of the classes that do the work.
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsTemplates.h>

#include "IKSArchiveCommandSet.h"
#include "IKSTemplateCommandSet.h"
#include "VaultSession.h"

#include <vaultsvc/KsRepositoryMaintenance.h>
#include <vaultsvc/KsedmRepository.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Activation.h>

namespace {

constexpr CLSID kDocumentRepository = {0x87CB6C00, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

template <typename Face>
HRESULT CreateInProcess(REFCLSID clsid, REFIID iid, Face** face) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(face));
}

// The export face of a template class made inside the vault server of computer, where the vault is.
HRESULT CreateInServer(LPCWSTR computer, IKSEnvTemplateExport** exporter) {
  ComPtr<IKSCommandSetCreator> creator;
  HRESULT hr = KsToolsCreateObjectOnComputer(computer, kDocumentRepository, IID_IKSCommandSetCreator,
                                             reinterpret_cast<void**>(&creator));
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> made;
  hr = creator->CreateCommandSet(CLSID_ArchiveTemplateCommandSet, IID_IKSEnvTemplateExport, &made);
  if (FAILED(hr)) return hr;
  return made->QueryInterface(IID_IKSEnvTemplateExport, reinterpret_cast<void**>(exporter));
}

// A template class in this process with file loaded.
HRESULT LoadTemplate(LPCWSTR file, IKSEnvTemplate** loaded, IErrorInfo** error) {
  HRESULT hr = CreateInProcess(CLSID_ArchiveTemplateCommandSet, IID_IKSEnvTemplate, loaded);
  if (FAILED(hr)) return hr;
  VARIANT name;
  VariantInit(&name);
  name.vt = VT_BSTR;
  name.bstrVal = SysAllocString(file ? file : u"");
  hr = (*loaded)->LoadTemplate(name);
  VariantClear(&name);
  KsToolsCheckError(*loaded, IID_IKSEnvTemplate, hr, error);
  return hr;
}

}  // namespace

HRESULT KsToolsExportEnvTemplate(LONG value, LPCWSTR computer, LPCWSTR dataStore, LPCWSTR destination, IKSProgress*,
                                 BSTR* path, IErrorInfo** error) {
  if (!path) return E_POINTER;
  *path = nullptr;
  if (!dataStore || !*dataStore || !destination || !*destination) return E_INVALIDARG;
  const bool here = KsIsSameComputer(computer, nullptr);
  ComPtr<IKSEnvTemplateExport> exporter;
  HRESULT hr = here ? CreateInProcess(CLSID_ArchiveTemplateCommandSet, IID_IKSEnvTemplateExport, &exporter)
                    : CreateInServer(computer, &exporter);
  if (FAILED(hr)) return hr;
  hr = exporter->ExportTemplate(here ? value : 0, BStr(computer).Get(), BStr(dataStore).Get(),
                                BStr(destination).Get(), path);
  KsToolsCheckError(exporter.Get(), IID_IKSEnvTemplateExport, hr, error);
  if (FAILED(hr) && *path) {
    SysFreeString(*path);
    *path = nullptr;
  }
  return hr;
}

HRESULT KsToolsImportEnvTemplate(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LPCWSTR file, IKSProgress*,
                                 IErrorInfo** error) {
  if (!dataStore || !*dataStore) return E_INVALIDARG;
  VaultOpening opening;
  opening.close = VaultClose::Keep;
  return VaultSession::Run(computer, dataStore, section, opening, error, [&](IDispatch* opened) {
    ComPtr<IKSEnvTemplate> loaded;
    HRESULT hr = LoadTemplate(file, &loaded, error);
    if (FAILED(hr)) return hr;
    ComPtr<IKSDocumentRepository> repository;
    hr = opened->QueryInterface(IID_IKSDocumentRepository, reinterpret_cast<void**>(&repository));
    if (FAILED(hr)) return hr;
    hr = repository->ReOpen(VARIANT_TRUE);
    KsToolsCheckError(repository.Get(), IID_IKSDocumentRepository, hr, error);
    if (FAILED(hr)) return hr;
    hr = loaded->ApplyTemplate(repository.Get());
    KsToolsCheckError(loaded.Get(), IID_IKSEnvTemplate, hr, error);
    return hr;
  });
}

HRESULT KsToolsEnvTemplateGetParams(LPCWSTR file, VARIANT_BOOL* first, VARIANT_BOOL* second, VARIANT_BOOL* third,
                                    IErrorInfo** error) {
  if (!first) return E_POINTER;
  *first = VARIANT_TRUE;
  if (!second) return E_POINTER;
  *second = VARIANT_FALSE;
  if (!third) return E_POINTER;
  *third = VARIANT_FALSE;
  ComPtr<IKSEnvTemplate> loaded;
  HRESULT hr = LoadTemplate(file, &loaded, error);
  if (FAILED(hr)) return hr;
  ComPtr<IKSEnvTemplateInfo> info;
  hr = loaded->QueryInterface(IID_IKSEnvTemplateInfo, reinterpret_cast<void**>(&info));
  if (FAILED(hr)) return hr;
  hr = info->get_FirstFlag(first);
  if (SUCCEEDED(hr) && *first) hr = info->get_SecondFlag(second);
  KsToolsCheckError(info.Get(), IID_IKSEnvTemplateInfo, hr, error);
  ComPtr<IKSEnvTemplateInfo2> info2;
  hr = loaded->QueryInterface(IID_IKSEnvTemplateInfo2, reinterpret_cast<void**>(&info2));
  if (FAILED(hr)) return hr;
  hr = info2->get_ThirdFlag(third);
  KsToolsCheckError(info2.Get(), IID_IKSEnvTemplateInfo2, hr, error);
  return hr;
}

HRESULT KsToolsExecuteFTFilter(LONG, LPCWSTR path, LONG second, LONG third, IErrorInfo** error) {
  ComPtr<IKSFullTextFilter> filter;
  HRESULT hr = CreateInProcess(CLSID_FullTextFilter, IID_IKSFullTextFilter, &filter);
  if (FAILED(hr)) return hr;
  hr = filter->Run(BStr(path).Get(), second, third);
  KsToolsCheckError(filter.Get(), IID_IKSFullTextFilter, hr, error);
  return hr;
}
