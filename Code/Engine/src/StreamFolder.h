// StreamFolder: the on-disk layout of a data store's content streams, shared by the stream service and the
// item copy service.
//
// Layout under the stream root:
//   <root>/<first two hex digits of the ID>/<ID as 32 upper-case hex digits>/<encoded stream name>
//   <encoded stream name>~c   marker: the stream is compressed (holds the 16-bit value as text)
//   <ID folder>/~frozen       marker: the item's streams are a frozen version (mode-2 opens refused)
// Stream names are encoded so that any name gives one safe file name: letters, digits, '_', '-' and '.' (not
// leading) stay, every other UTF-16 unit becomes "%XXXX". A marker's '~' never appears in an encoded name. A name
// whose file would be longer than a file name may be is refused where streams are opened (NameFits).
//
// Errors: the functions return HRESULTs and set error information: a missing stream -> STG_E_PATHNOTFOUND,
// ENOSPC / EDQUOT -> STG_E_MEDIUMFULL, EACCES -> STG_E_ACCESSDENIED, other I/O failures -> STG_E_WRITEFAULT or
// STG_E_READFAULT. Thread-safe (no state beyond the root).
#pragma once

#include <Base/Errors.h>
#include <Base/Guid.h>

#include <string>
#include <vector>

// STG_E_INVALIDNAME: a stream name the store cannot keep.
constexpr HRESULT kStreamNameInvalid = CV_HR(0x800300FC);

class StreamFolder {
 public:
  explicit StreamFolder(std::string root) : root_(std::move(root)) {}
  const std::string& Root() const { return root_; }

  std::string ItemFolder(const GUID& id) const;
  std::string StreamPath(const GUID& id, const std::u16string& name) const;
  // The path relative to the root (the STATSTG name of a stream).
  std::string RelativePath(const GUID& id, const std::u16string& name) const;

  // The names of the item's streams (empty when none).
  std::vector<std::u16string> Names(const GUID& id) const;
  // Every (ID, name) under the root, orphans included.
  struct Entry {
    GUID id;
    std::u16string name;
  };
  std::vector<Entry> All() const;
  // The items whose folder is there but holds no stream, frozen versions aside: their content file was lost (the
  // folder goes when its last stream is removed).
  std::vector<GUID> EmptyItemFolders() const;

  // Creates the item's folder (and the root) when missing.
  HRESULT MakeItemFolder(const GUID& id) const;
  // Whether the item's folder is there or could be made (nothing that is not a folder stands in its way),
  // without making it; the failure MakeItemFolder would meet otherwise.
  HRESULT CheckItemFolder(const GUID& id) const;
  // Copies every stream of `from` (with its compression marker) to `to`, replacing streams of the same name.
  // A stream written half on a full disk is removed again.
  HRESULT CopyAll(const GUID& from, const GUID& to) const { return CopyFrom(*this, from, to); }
  // The same from another stream root (source's streams of `from` become this root's streams of `to`).
  HRESULT CopyFrom(const StreamFolder& source, const GUID& from, const GUID& to) const;
  // Removes the item's folder with its streams and markers. S_OK when there was none.
  HRESULT RemoveAll(const GUID& id) const;
  // Removes one stream (and the item's folder when nothing else is left in it).
  HRESULT Remove(const GUID& id, const std::u16string& name) const;

  bool IsFrozen(const GUID& id) const;
  HRESULT Freeze(const GUID& id) const;
  // Compression marker: false / 0 when none.
  bool Compression(const GUID& id, const std::u16string& name, int16_t* value) const;
  HRESULT SetCompression(const GUID& id, const std::u16string& name, int16_t value) const;

  // The ending of a stream's compression marker file.
  static constexpr char kCompressedSuffix[] = "~c";

  static std::string EncodeName(const std::u16string& name);
  // Whether the name's file (and its compression marker) fits the file systems' limit of 255 bytes for a name:
  // about 50 characters that are not letters or digits, 253 that are.
  static bool NameFits(const std::u16string& name);
  static bool DecodeName(const std::string& file, std::u16string* name);
  // The HRESULT of errno err (see above), with error information naming path.
  static HRESULT ErrnoResult(int err, const std::string& path, bool writing);

 private:
  std::string root_;
};
