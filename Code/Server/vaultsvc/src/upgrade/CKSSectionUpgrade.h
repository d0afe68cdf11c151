// CKSSectionUpgrade: the per-section steps of a vault schema upgrade, run on one open section in table order. Each
// step decides by its gate (KsUpgradeGates.h) whether the stored version needs it, adds only what is missing, and
// either commits what it changed or discards it; so every step can run again after an upgrade that failed or died.
//
// Steps that change objects the caller may not change themselves (privileges, classes, property sets) work in
// privileged access, left before the step returns.
//
// One object serves one section of one upgrade, in the repository's apartment.
#pragma once

#include "edm/KsSchemaTables.h"

#include <Com/ComPtr.h>
#include <Base/Types.h>

#include <objsrv/KsomObject.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <functional>
#include <vector>

namespace edm {

class CKSEDMBase;
struct KsPrivilegeList;

class CKSSectionUpgrade {
 public:
  // owner: the repository, on whose error object failures are raised. section: the open section.
  CKSSectionUpgrade(CKSEDMBase& owner, IKSSection* section) : owner_(owner), section_(section) {}

  // Every step whose gate holds for from, in table order; the first failure ends the walk and is returned.
  HRESULT Run(LONG from);

  // The workflow data of vaults whose documents kept no workflow state per context: each document's contexts get
  // the state a new vault gives them where they show none (a state they show is kept), and the document-type
  // classes the workflow and viewer property sets. Commits what it changed.
  HRESULT UpgradeWorkflowData();
  // Role-based security of the document-type classes and the work-area template classes, as new ones get it.
  HRESULT SecureConfigurationClasses();

  // The context paths step hands what it did to the store after every so many objects.
  static constexpr size_t kContextsPerCommit = 30;

  using Step = HRESULT (CKSSectionUpgrade::*)();
  // The step of each row of the table (KsUpgradeGates.h names the rows).
  static const Step kSteps[];

 private:
  // ---- The steps, by row.
  HRESULT MarkPartReferenceKinds();         // 1
  HRESULT AddDocumentTypePrivilegesOnce();  // 2
  HRESULT NameDocumentClasses();            // 3
  HRESULT ApplyLevelIcons();                // 4
  HRESULT DefaultDuplicateRules();          // 5
  HRESULT DefaultReferenceKinds();          // 6
  HRESULT RepairWorkflowIfAsked();          // 7
  HRESULT GrantDuplicatorSuccessors();      // 8
  HRESULT DeriveReplacementBehaviour();     // 9
  HRESULT GrantManualFolderCreation();      // 10
  HRESULT AddWorkAreaTemplatePrivileges();  // 11
  HRESULT UpdateContextPaths();             // 12
  HRESULT SecureDocumentClasses();          // 13
  HRESULT RegisterDuplicatorExtension();    // 14
  HRESULT CompleteUserDatabase();           // 15
  HRESULT AddProjectCopyPropertySet();      // 16
  HRESULT AddRetentionPropertySet();        // 17
  HRESULT RenameRenditionPrivileges();      // 18
  HRESULT AddDocumentTypePrivileges();      // 19, 29, 30, 31
  HRESULT SetDuplicatorFlags();             // 20
  HRESULT AddProjectWorkflowPrivileges();   // 21
  HRESULT SyncAsTagDefinition();            // 22
  HRESULT AddRenditionPropertySet();        // 23
  HRESULT AddMasterManagementPrivileges();  // 24
  HRESULT AddSharedWorkspacePrivileges();   // 25
  HRESULT AddScriptFolderPrivileges();      // 26
  HRESULT CompleteReferenceTypes();         // 27
  HRESULT SyncStreamDefinitions();          // 28

  // ---- Shared operations.
  // The objects linked below the meta store's persistent object over link, in link order.
  HRESULT ConfigurationObjects(REFGUID link, std::vector<ComPtr<IKSObject>>* objects);
  // The objects of the section (every context) that are linked below some object over link.
  HRESULT LinkedInSection(REFGUID link, std::vector<GUID>* ids);
  // The classes linked below the document types (types without one are left out).
  HRESULT DocumentTypeClasses(std::vector<ComPtr<IKSClass>>* classes);
  // The privileges of list, qualified by every object linked below the meta store over link.
  HRESULT AddObjectPrivileges(REFGUID link, const KsPrivilegeDescriptor* descriptors, size_t count,
                              const char16_t* category);
  HRESULT AddPropertySetToDocumentClasses(UINT setNameId);
  // The fixed workflow's properties of every document; fillMissingOnly keeps every state a context shows.
  HRESULT RepairWorkflow(bool fillMissingOnly);
  HRESULT SyncDocumentClassPropertyDefs(const char16_t* const* names, size_t count);
  // The storage wanted (the document class's) on cls, and no other storage of its name.
  HRESULT SyncStorage(IKSClass* cls, IDispatch* wanted);
  // The classes of the section's contexts enclose over the sub-context link.
  HRESULT EncloseContextClasses();
  // Links type below root over the reference types' enclosure link when it has no enclosure yet.
  HRESULT EncloseReferenceType(IKSObject* root, IKSObject* type);
  // Runs body in privileged access and finishes the section (commit after success, discard after failure).
  HRESULT Privileged(const std::function<HRESULT()>& body);
  HRESULT Finish(HRESULT hr);

  CKSEDMBase& owner_;
  ComPtr<IKSSection> section_;
  LONG from_ = 0;
};

}  // namespace edm
