// CcPath: a file path that splits into drive, directory, file name and extension on demand, replaces any of
// these parts from another path or a shell folder, and caches the file's information. Paths may use "\" or
// "/"; "\\?\" (long path) and UNC prefixes ("\\server\share", "\\?\UNC\server\share") are kept through a
// replacement. For a UNC path the drive part is "\\" + server + "\" + share. A CcPath belongs to the thread
// that uses it.
#pragma once

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Errors.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

// Part selection: always joined in this order.
constexpr DWORD CC_PATH_DRIVE = 0x1;
constexpr DWORD CC_PATH_DIRECTORY = 0x2;
constexpr DWORD CC_PATH_NAME = 0x4;
constexpr DWORD CC_PATH_EXTENSION = 0x8;

// Shell folders a path part may be taken from (CcPath::ReplaceParts).
constexpr int CC_FOLDER_PERSONAL = 0x05;       // $XDG_DOCUMENTS_DIR, else ~/Documents
constexpr int CC_FOLDER_APPDATA = 0x1A;        // $XDG_CONFIG_HOME, else ~/.config
constexpr int CC_FOLDER_LOCAL_APPDATA = 0x1C;  // $XDG_DATA_HOME, else ~/.local/share

// What CcPath::GetFileInfo reads of a file.
struct CcFileInformation {
  DWORD attributes;
  FILETIME creationTime;
  FILETIME lastAccessTime;
  FILETIME lastWriteTime;
  ULONGLONG size;
};

class CcPath {
 public:
  explicit CcPath(const char16_t* path = nullptr);
  // The module's file name (null: the program's).
  explicit CcPath(HMODULE module);
  CcPath(const CcPath&) = delete;
  CcPath& operator=(const CcPath&) = delete;
  ~CcPath() = default;

  const CString& GetPath() const { return path_; }
  // Replaces the path (null: empty); forgets the file information, prefixes and parts.
  void SetPath(const char16_t* path);
  // The selected parts joined (empty selection: empty text).
  CString GetParts(DWORD selection);
  CString GetDirectory() { return GetParts(CC_PATH_DRIVE | CC_PATH_DIRECTORY); }
  CString GetFileTitle() { return GetParts(CC_PATH_NAME); }
  // Replaces the selected parts by those of source (a path, or a CC_FOLDER_ id up to 0xFFFF whose folder is
  // taken with a "\" appended; an unknown folder counts as the empty text) and rebuilds the path, keeping a
  // long-path or UNC prefix unless the drive is replaced. Returns the new path.
  const CString& ReplaceParts(const char16_t* source, DWORD selection);
  bool Exists() const;
  // Deletes the file; forgets the file information on success.
  bool Delete();
  // Opens the file read-only (others may read and write) and reads its information; false when it cannot.
  bool GetFileInfo();
  const CcFileInformation& GetInfo() const { return info_; }
  // The file's size; 0 when it cannot be read.
  ULONGLONG GetSize();

  // 0x1: the path carries "\\?\"; 0x2: it is a UNC path. Valid after a split (GetParts, ReplaceParts).
  DWORD GetPrefixFlags() const { return prefix_; }

 private:
  void Split();

  CString path_;
  CString drive_, directory_, name_, extension_;
  CcFileInformation info_{};
  DWORD prefix_ = 0;
  bool split_ = false;
};

// Deletes the folder's files and, with flag 0x1, its sub-folders (recursively), then the folder itself unless
// flag 0x10 is given (a missing folder then counts as deleted). Read-only attributes are cleared first. The
// first failure stops the walk: its code as an HRESULT; else S_OK.
HRESULT CcDeleteDirectory(const char16_t* folder, DWORD flags);
// Removes the read-only attribute when set; the old attributes, or 0xFFFFFFFF when they cannot be read or
// changed.
DWORD CcClearReadOnly(const char16_t* path);

CV_END_EXPORTS
