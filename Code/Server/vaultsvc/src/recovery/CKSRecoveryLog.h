// CKSRecoveryLog: writes the body of one recovery log: for every document of the vault that holds a content stream
// (or, for a rendition log, a rendition), one command of the recover tool with the stream's file name, the user
// context and the document's place (folder path and name), followed by the check of its result. The documents are
// found by walking the folders from the vault's root folder, so that each document's folder path comes with the
// walk; a document filed in several folders is written once, at the first place met. An incremental log takes only
// the documents created or changed (a rendition log: whose rendition was updated) after a given moment.
//
// Every text taken from the vault is written in the escaped form of KsRecoveryLogText.h. A document that cannot be
// written (its stream cannot be opened, it has no content) gets a "rem" line that says which one and why, and the
// walk goes on; a name that is missing is replaced by the document's ID with a "rem" warning. A failure of the
// folder walk or of the file ends the log.
#pragma once

#include "KsRecoveryLogFile.h"

#include <Base/Guid.h>
#include <Com/AutomationTypes.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <set>
#include <string>

class CKSError;

namespace edm {

class CKSRecoveryLog {
 public:
  struct Options {
    DATE since = 0;                      // 0: every document
    bool renditions = false;             // the rendition of each document instead of its content
    std::u16string userContext = u"\\";  // the section's context path ("\\" and 32 hex digits per level)
    // The older form of the log: a document that cannot be written gets the line "REM Failed to get document
    // <place>." and one without content none; names missing are replaced by IDs without a remark. The commands
    // and their escaping are the same.
    bool older = false;
  };
  struct Counts {
    long written = 0;   // commands written
    long skipped = 0;   // documents with a "rem" line instead of a command
    long warnings = 0;  // names replaced by IDs
  };

  // storage: the document class's storage of the stream kind (content or rendition).
  CKSRecoveryLog(CKSError& error, IKSSection* section, IUnknown* storage, KsRecoveryLogFile& file,
                 const Options& options)
      : error_(error), section_(section), storage_(storage), file_(file), options_(options) {}

  // Walks the folders from rootFolder, writing the body. S_OK or the failure that ended the log.
  HRESULT Write(IKSObject* rootFolder);
  const Counts& Result() const { return counts_; }
  // After the walk: the vault holds total documents filed in folders (in all its contexts); those the walk did not
  // reach (their folders hang below no folder of the vault's root folder here) are named by their number.
  HRESULT RemarkUnreached(long total);

 private:
  HRESULT WalkFolder(IKSObject* folder, const std::u16string& path);
  HRESULT WriteDocument(IKSObject* document, const std::u16string& folderPath);
  // Whether the document belongs in an incremental log (always when since is 0).
  HRESULT IsWanted(IKSObject* document, bool* wanted);
  HRESULT StreamName(IKSObject* document, HRESULT* refused, std::u16string* name);
  HRESULT Remark(const std::u16string& text);
  HRESULT ObjectName(IKSObject* object, std::u16string* name, bool* missing);
  // The context path with each level's ID replaced by its context's name (escaped as one component): a user's own
  // context by its internal name, any other by its display name ("\\" for the vault's root context).
  HRESULT UserContextPath(std::u16string* path);

  CKSError& error_;
  IKSSection* section_;
  IUnknown* storage_;
  KsRecoveryLogFile& file_;
  Options options_;
  Counts counts_;
  std::set<GUID> folders_, documents_;
  std::u16string userContext_;
};

}  // namespace edm
