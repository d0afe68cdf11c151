#include "KsIncompleteBackupMark.h"

#include "KsDataStoreIni.h"

#include <Base/Utf.h>
#include <Files/Files.h>

std::u16string KsIncompleteBackupMark::PathIn(const std::u16string& folder) {
  const bool separated = !folder.empty() && (folder.back() == u'\\' || folder.back() == u'/');
  return folder + (separated ? u"" : u"\\") + kFileName;
}

HRESULT KsIncompleteBackupMark::Put(CKSError& error, const std::u16string& folder, const std::u16string& dataStore) {
  const std::string line = "This backup of data store '" + WideToUtf8(dataStore) +
                           "' is incomplete: it failed or was stopped before it was finished. It cannot be "
                           "restored; take another backup.\n";
  return KsWriteWholeFile(error, PathIn(folder), line);
}

HRESULT KsIncompleteBackupMark::Remove(CKSError& error, const std::u16string& folder) {
  if (DeleteFileW(PathIn(folder).c_str())) return S_OK;
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return S_OK;
  return error.Raise(HRESULT_FROM_WIN32(code));
}

HRESULT KsIncompleteBackupMark::RefuseMarked(CKSError& error, const std::u16string& folder) {
  if (GetFileAttributesW(PathIn(folder).c_str()) == INVALID_FILE_ATTRIBUTES) return S_OK;
  const std::u16string text = u"The backup at '" + folder + u"' is incomplete (it holds " + kFileName +
                              u"): its preparation failed or was stopped. It cannot be restored.";
  return error.RaiseDescribed(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), text.c_str());
}
