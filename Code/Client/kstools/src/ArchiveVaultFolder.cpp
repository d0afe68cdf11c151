// Archiving of a vault folder through the archiving class, in this process.
#include <KsTools/KsToolsArchive.h>
#include <KsTools/KsToolsMessages.h>

#include "IKSArchiveCommandSet.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/StdAutomation.h>
#include <ComRuntime/Activation.h>

HRESULT KsToolsArchiveVaultFolder(LONG value, LPCWSTR computer, LPCWSTR dataStore, LPCWSTR vaultFolder,
                                  LPCWSTR destination, DWORD word, IKSProgress* progress, IErrorInfo** error) {
  ComPtr<IKSArchiveCommandSet> archiver;
  HRESULT hr = CoCreateInstance(CLSID_ArchiveTemplateCommandSet, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IKSArchiveCommandSet, reinterpret_cast<void**>(&archiver));
  if (FAILED(hr)) return hr;
  VARIANT selector;
  KsToolsDecodeArchiveParameters(word, nullptr, &selector, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr);
  hr = archiver->ArchiveVaultFolder(value, progress, BStr(computer).Get(), BStr(dataStore).Get(),
                                    BStr(vaultFolder).Get(), BStr(destination).Get(), selector,
                                    KsToolsArchiveFormatValue(word), KsToolsArchiveOptionFlags(word));
  KsToolsCheckError(archiver.Get(), IID_IKSArchiveCommandSet, hr, error);
  // A success is reported too: how much was archived, or that nothing was.
  if (SUCCEEDED(hr) && error) {
    if (*error) (*error)->Release();
    *error = nullptr;
    GetErrorInfo(0, error);
  }
  return hr;
}
