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

// One archived revision of a document: its properties and its content (none when only locations are kept), and
// the folder it is filed in when the folder hierarchy is archived (empty otherwise).
struct ArchivedRevision {
  std::u16string documentId, path, name, revision, fileType, createdBy, modifiedBy, folderId;
  double revisionDate = 0, created = 0, modified = 0;
  int64_t size = 0;
  bool hasContent = false;
  std::vector<unsigned char> content;
};

// A folder of the archived folder's hierarchy: its properties and its parent's ID (empty for the vault's root).
struct ArchivedFolder {
  std::u16string folderId, parentId, path, name, createdBy, modifiedBy, folderType;
  double created = 0, modified = 0;
  bool isProject = false;
};

// A reference an archived revision has to another document: the reference type's name and kind, and the target's
// ID, name and revision, or the text of a target outside the vault (targetText, with no ID).
struct ArchivedReference {
  std::u16string documentId, revision, referenceId, typeName, targetId, targetName, targetRevision, targetText;
  int64_t kind = 0;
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
  HRESULT AddFolder(const ArchivedFolder& folder);
  HRESULT AddReference(const ArchivedReference& reference);
  // Commits, closes and gives the file its final name, never replacing an archive already there, and succeeds only
  // once both the file and its name are on the disk; *written takes the final path.
  HRESULT Finish(std::filesystem::path* written);

  // The moment (a DATE) of the latest archiving of the vault folder folderId of dataStore on computer (as the
  // archiving named it; empty: this computer) among the complete archives in folder; 0 when there is none. The
  // archives are only read; a file that cannot be read as an archive counts as none, and a computer named otherwise
  // as another one, so either can only make more revisions archived, never fewer.
  static double LatestArchiving(const std::filesystem::path& folder, std::u16string_view computer,
                                std::u16string_view dataStore, std::u16string_view folderId);
  // The setting names LatestArchiving reads: where the folder was, its ID and the archiving's moment.
  static constexpr char16_t kComputerSetting[] = u"Computer";
  static constexpr char16_t kDataStoreSetting[] = u"DataStore";
  static constexpr char16_t kFolderIdSetting[] = u"FolderId";
  static constexpr char16_t kMomentSetting[] = u"ArchivedAt";

 private:
  HRESULT Exec(const char* sql);
  void Discard();

  sqlite3* db_ = nullptr;
  std::filesystem::path folder_, temporary_;
};
