#include "VaultStartFailure.h"

#include "diag/CKsDiagReporter.h"
#include "diag/KsHResultText.h"
#include "VaultServerLog.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>

#include <cstdio>
#include <sys/statvfs.h>

namespace {

// A file system counts as full when an unprivileged writer could not add one more block.
bool Full(const std::string& path) {
  struct statvfs info {};
  return !path.empty() && statvfs(path.c_str(), &info) == 0 && info.f_bavail == 0;
}

}  // namespace

std::string VaultStartFailure::FullFileSystem(const std::u16string& dataFolder) {
  std::string root;
  if (CvStateRoot(&root) == ERROR_SUCCESS && Full(root)) return root;
  const std::string folder = WideToUtf8(dataFolder);
  return Full(folder) ? folder : std::string();
}

std::string VaultStartFailure::Text(HRESULT hr, const std::u16string& dataFolder) {
  std::string text = "the vault server could not start: " + WideToUtf8(KsFormatHResult(hr, true));
  const std::string full = FullFileSystem(dataFolder);
  if (!full.empty()) text += "; the file system of " + full + " is full (no space left on the device)";
  return text;
}

void VaultStartFailure::Report(HRESULT hr, const std::u16string& dataFolder) {
  const std::string text = Text(hr, dataFolder);
  VaultServerLogError(text);
  CKsDiagReporter::Instance().ReportDiagnostic(text);
}
