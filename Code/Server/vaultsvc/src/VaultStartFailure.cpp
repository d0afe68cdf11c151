#include "VaultStartFailure.h"

#include "diag/CKsDiagReporter.h"
#include "diag/KsHResultText.h"
#include "VaultServerLog.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Rpc/Rpc.h>

#include <cstdio>
#include <sys/statvfs.h>

namespace {

// Less room than a data store needs to open: the index of its log alone takes 32 KiB beside its file.
constexpr unsigned long long kRoomToOpen = 64 * 1024;

// The room an unprivileged writer has left on path's file system, or -1 when it cannot be told.
long long RoomLeft(const std::string& path) {
  struct statvfs info {};
  if (path.empty() || statvfs(path.c_str(), &info) != 0) return -1;
  return static_cast<long long>(info.f_bavail * info.f_frsize);
}

bool Full(const std::string& path) {
  const long long left = RoomLeft(path);
  return left >= 0 && static_cast<unsigned long long>(left) < kRoomToOpen;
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
  if (full.empty()) return text;
  const long long left = RoomLeft(full);
  text += "; the file system of " + full + " is full (" +
          (left > 0 ? "only " + std::to_string(left / 1024) + " KiB left on the device" : "no space left on the device") +
          ")";
  return text;
}

void VaultStartFailure::Report(HRESULT hr, const std::u16string& dataFolder) {
  const std::string text = Text(hr, dataFolder);
  VaultServerLogError(text);
  CKsDiagReporter::Instance().ReportDiagnostic(text);
  // A client whose activation started this server is told the remedy too, not only that no server started.
  if (!FullFileSystem(dataFolder).empty()) CvRpcReportStartFailure(HRESULT_FROM_WIN32(ERROR_DISK_FULL));
}
