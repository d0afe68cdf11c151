#include "VaultSession.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsMessages.h>

#include <vaultsvc/KsedmRepository.h>

#include <Base/Errors.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>

namespace {

constexpr CLSID kDocumentRepository = {0x87CB6C00, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
constexpr long kTransactionMode = 2;

HRESULT Call(IDispatch* object, REFIID iid, const char16_t* name, WORD kind, VARIANT* value, IErrorInfo** error,
             REFIID errorIid) {
  ComPtr<IDispatch> face;
  HRESULT hr = VaultSession::Face(object, iid, &face);
  if (FAILED(hr)) return hr;
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  hr = face->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS parameters{};
  if (kind == DISPATCH_PROPERTYPUT) parameters = {value, &named, 1, 1};
  hr = face->Invoke(id, IID_NULL, 0, kind, &parameters, kind == DISPATCH_PROPERTYGET ? value : nullptr, nullptr,
                    nullptr);
  KsToolsCheckError(face.Get(), errorIid == GUID_NULL ? iid : errorIid, hr, error);
  return hr;
}

}  // namespace

HRESULT VaultSession::Face(IUnknown* object, REFIID iid, IDispatch** face) {
  if (!object) return E_POINTER;
  return object->QueryInterface(iid, reinterpret_cast<void**>(face));
}

HRESULT VaultSession::Get(IDispatch* object, REFIID iid, const char16_t* name, VARIANT* value, IErrorInfo** error,
                          REFIID errorIid) {
  VariantInit(value);
  return Call(object, iid, name, DISPATCH_PROPERTYGET, value, error, errorIid);
}

HRESULT VaultSession::Put(IDispatch* object, REFIID iid, const char16_t* name, VARIANT value, IErrorInfo** error,
                          REFIID errorIid) {
  return Call(object, iid, name, DISPATCH_PROPERTYPUT, &value, error, errorIid);
}

HRESULT VaultSession::RunOnRepository(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section,
                                      const VaultOpening& opening, IErrorInfo** error,
                                      const RepositoryAction& action) {
  return Run(computer, dataStore, section, opening, error, [&](IDispatch* opened) {
    ComPtr<IKSDocumentRepository> repository;
    HRESULT hr = Face(opened, IID_IKSDocumentRepository, reinterpret_cast<IDispatch**>(&repository));
    if (FAILED(hr)) return hr;
    hr = action(repository.Get());
    KsToolsCheckError(repository.Get(), IID_IKSDocumentRepository, hr, error);
    return hr;
  });
}

HRESULT VaultSession::Run(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, const VaultOpening& opening,
                          IErrorInfo** error, const Action& action) {
  ComPtr<IKSDocumentRepository> repository;
  HRESULT hr = KsToolsCreateObjectOnComputer(computer, kDocumentRepository, IID_IKSDocumentRepository,
                                             reinterpret_cast<void**>(&repository));
  if (FAILED(hr)) return hr;
  VARIANT moment;
  VariantInit(&moment);
  if (opening.momentMissing) {
    moment.vt = VT_ERROR;
    moment.scode = DISP_E_PARAMNOTFOUND;
  }
  hr = repository->OpenRepository(BStr(dataStore).Get(), BStr(section).Get(), &moment, nullptr,
                                  opening.openFlag ? VARIANT_TRUE : VARIANT_FALSE, nullptr, kTransactionMode, nullptr);
  KsToolsCheckError(repository.Get(), IID_IKSDocumentRepository, hr, error);
  if (FAILED(hr)) return hr;
  hr = action(repository.Get());
  const bool keep = opening.close == VaultClose::Keep || (opening.close == VaultClose::KeepOnSuccess && SUCCEEDED(hr));
  repository->CloseRepository(keep ? VARIANT_TRUE : VARIANT_FALSE);
  return hr;
}
