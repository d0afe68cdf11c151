// CKSWorkflowRepair: the fixed document workflow's properties of a section's documents, written in every context of
// each document's path (from the vault's base context down to the context it last changed in) where older vaults
// left them unset or (on request) where they hold no sound state.
//
// A level of the path is "working" when it is the last one and a user context: the document's working copy there
// shows status 512 ("Working Copy", to-do action "Change") with the user revising it as to-do person; every other
// level shows status 1 ("Released", to-do action "None").
//
// Values are read as the level shows them (what it inherits from the levels above counts), so a level that shows a
// state is never overwritten in the mode that only fills what is missing.
#pragma once

#include <Base/Types.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Engine/EngineCore.h>
#include <objsrv/KsomSection.h>

#include <vector>

class CKSError;

namespace edm {

class CKSWorkflowRepair {
 public:
  enum class Mode {
    kFillMissing,  // a level is written only when it shows no status
    kWhereNeeded,  // also a level whose status is none of Released, Unchanged and Retired (not a working one)
  };
  CKSWorkflowRepair(CKSError& error, IKSSection* section, Mode mode) : error_(error), section_(section), mode_(mode) {}

  // Repairs the documents of ids (objects of every context). The repairs of every 30 documents are committed
  // as they are done, so that a vault's worth of documents never waits in one transaction; each of them is a
  // whole document's repair, which a later run passes over. What follows the last such commit is the caller's to
  // commit or discard.
  HRESULT Run(const std::vector<GUID>& documents);

  static constexpr size_t kDocumentsPerCommit = 30;

 private:
  HRESULT Prepare();
  HRESULT RepairDocument(const GUID& id);
  // The contexts from the base context down to last, and whether last is a user context. S_FALSE: the document
  // lives outside the base context's tree, or in a context of another shape, and is left alone.
  HRESULT ContextPath(const GUID& last, std::vector<GUID>* path, bool* userContext);
  HRESULT RepairLevel(IKSItem* item, std::vector<GUID>& path, LONG levels, bool working);
  bool NeedsRepair(const VARIANT& status, bool working) const;

  CKSError& error_;
  ComPtr<IKSSection> section_;
  Mode mode_;
  ComPtr<IKSCompoundItemService> items_;
  GUID base_{};
  BStr status_, toDoAction_, statusText_, underRevisionBy_, toDoPerson_;
  BStr workingAction_, otherAction_, workingText_, otherText_;
};

}  // namespace edm
