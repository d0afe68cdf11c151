// The archive database of one archiving: a SQLite file in the destination folder. It is written under a temporary
// name and takes its final name only once complete and closed, so a failure midway leaves no half-written archive
// behind (the temporary file is removed when the object goes without Finish).
#pragma once

#include <Base/Types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

// One archived revision of a document: its properties and its content (none when only locations are kept).
struct ArchivedRevision {
  std::u16string documentId, path, name, revision, fileType, createdBy, modifiedBy;
  double revisionDate = 0, created = 0, modified = 0;
  int64_t size = 0;
  bool hasContent = false;
  std::vector<unsigned char> content;
};

class ArchiveDatabase {
 public:
  ArchiveDatabase() = default;
  ArchiveDatabase(const ArchiveDatabase&) = delete;
  ArchiveDatabase& operator=(const ArchiveDatabase&) = delete;
  ~ArchiveDatabase();

  // Creates the temporary file in folder (an existing directory) with the archive's tables.
  HRESULT Create(const std::filesystem::path& folder);
  // One fact of the archiving itself (what was archived, from where, with which choices).
  HRESULT AddSetting(std::u16string_view name, std::u16string_view value);
  HRESULT AddRevision(const ArchivedRevision& revision);
  // Commits, closes and gives the file its final name, never replacing an archive already there; *written takes
  // the final path.
  HRESULT Finish(std::filesystem::path* written);

 private:
  HRESULT Exec(const char* sql);
  void Discard();

  sqlite3* db_ = nullptr;
  std::filesystem::path folder_, temporary_;
};
