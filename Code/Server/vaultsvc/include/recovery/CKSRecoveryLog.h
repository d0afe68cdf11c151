// CKSRecoveryLog: writes the body of one recovery log: for every document of the vault that holds a content stream
// (or, for a rendition log, a rendition), one command of the recover tool with the stream's file name, the user
// context and the document's place (folder path and name), followed by the check of its result. An incremental log
// takes only the documents created or changed (a rendition log: whose rendition was updated) after a given moment.
//
// The log walks the vault's contexts (CKSRecoveryLogContexts.cpp): a document worked on in a work area or a user's
// work list (a draft never released, a working copy) is visible as that version only to a section opened there, so
// each context is read in a section of its own, with the caller's account: what the caller may not read stays out,
// and a context it may not open (or another user's work list without the vault's right to view them) is named in
// the log and counted. The vault's root context is walked by its folders
// from the vault's root folder, so that each document's folder path comes with the walk; a document filed in several
// folders is written once, at the first place met. Every other context gives the documents it holds as its own, with
// that context's named path as their user context, so that a working copy and the version it was taken from are
// recovered to places of their own. The current form starts at the vault's root context and so covers every
// account's work the caller may read; the older form starts at the section's context (a user context's work area in
// its place).
//
// Every text taken from the vault is written in the escaped form of KsRecoveryLogText.h. A document that cannot be
// written (its stream cannot be opened, it has no content) gets a "rem" line that says which one and why, and the
// walk goes on; a name that is missing is replaced by the document's ID with a "rem" warning. A failure of the
// walk or of the file ends the log.
#pragma once

#include "multictx/KsContextTree.h"
#include "KsRecoveryLogFile.h"

#include <Base/Guid.h>
#include <Com/AutomationTypes.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <set>
#include <string>

class CKSError;
struct IKSProgress;

namespace edm {

class CKSRecoveryLog {
 public:
  struct Options {
    DATE since = 0;           // 0: every document
    bool renditions = false;  // the rendition of each document instead of its content
    // The older form of the log: a document that cannot be written gets the line "REM Failed to get document
    // <place>." and one without content none; names missing are replaced by IDs without a remark. The commands
    // and their escaping are the same.
    bool older = false;
    // The caller's user name, as its own work lists are named, and whether the caller may view other users' work
    // lists (the vault's entry for them): another user's work list is left out without that right.
    std::u16string user;
    bool otherWorkLists = true;
  };
  struct Counts {
    long written = 0;          // commands written
    long noContent = 0;        // documents without content (a rendition log: without rendition)
    long unreadable = 0;       // documents whose stream could not be opened (or, older form, without to-do person)
    long unreached = 0;        // documents of the vault the walk did not reach
    long warnings = 0;         // names replaced by IDs
    long noToDoPerson = 0;     // documents of a shared work list written below "{NO TODOPERSON}"
    long contexts = 0;         // contexts walked
    long contextsLeftOut = 0;  // contexts the caller may not open: what they hold is not in the log
    // Documents with a remark in place of a command.
    long Skipped() const { return noContent + unreadable + unreached; }
  };

  // storage: the document class's storage of the stream kind (content or rendition).
  CKSRecoveryLog(CKSError& error, IKSSection* section, IUnknown* storage, KsRecoveryLogFile& file,
                 const Options& options)
      : error_(error), section_(section), storage_(storage), file_(file), options_(options) {}

  // Walks the contexts (above), the vault's root context by its folders from rootFolder, writing the body. S_OK or
  // the failure that ended the log.
  HRESULT WriteContexts(IKSObject* rootFolder);
  // progress (may be null) is told total as its total now, and the documents walked as its position each time the
  // part walked grows by a percent; its answers do not stop the log.
  void TellProgress(IKSProgress* progress, long total);
  const Counts& Result() const { return counts_; }
  // After the walk: the vault holds total documents filed in folders (in all its contexts); those the walk did not
  // reach (their folders hang below no folder of the vault's root folder, or they lie in a context left out) are
  // named by their number.
  HRESULT RemarkUnreached(long total);

 private:
  HRESULT WalkFolder(IKSObject* folder, const std::u16string& path);
  // One more document met by the walk.
  void Advance();
  // The walk's step for the context id of tree, then for the contexts below it.
  HRESULT WalkContext(const KsContextTree& tree, const GUID& id, IKSObject* rootFolder);
  // The section of the walk in context id: the log's own section for its own context; null with S_OK when the
  // caller may not enter it.
  HRESULT SectionAt(const GUID& id, ComPtr<IKSSection>& section);
  // The documents context (not the vault's root context) holds as its own, written with place as their user
  // context; with shared (a shared work list) each document's user context ends with its to-do person instead.
  HRESULT WriteContextDocuments(IKSSection* section, const std::u16string& place, bool shared);
  // The folder path of document in its section ("\" when it lies in no folder).
  HRESULT FolderPathOf(IKSObject* document, std::u16string* path);
  HRESULT ToDoPersonOf(IKSObject* document, std::u16string* person);
  HRESULT WriteDocument(IKSObject* document, const std::u16string& folderPath);
  // Whether the document belongs in an incremental log (always when since is 0).
  HRESULT IsWanted(IKSObject* document, bool* wanted);
  HRESULT StreamName(IKSObject* document, HRESULT* refused, std::u16string* name);
  HRESULT Remark(const std::u16string& text);
  HRESULT ObjectName(IKSObject* object, std::u16string* name, bool* missing);
  // Whether node is another user's work list that the caller may not view (options).
  bool IsOthersWorkList(const KsContextNode& node) const;
  // A context the walk left out, named by place, and why (refused).
  HRESULT RemarkContextLeftOut(const std::u16string& place, HRESULT refused);

  CKSError& error_;
  IKSSection* section_;
  IUnknown* storage_;
  KsRecoveryLogFile& file_;
  Options options_;
  Counts counts_;
  std::set<GUID> folders_, documents_;
  std::u16string userContext_;
  GUID ownContext_{};       // the context of the log's own section
  HRESULT refused_ = S_OK;  // why the last context could not be entered
  bool walkedRoot_ = false;  // the walk reached the vault's root context
  IKSProgress* progress_ = nullptr;  // the caller's, held by the caller for the log's life
  long total_ = 0;
  long percentTold_ = -1;
};

}  // namespace edm
