// The names and codes of the fixed document workflow: its statuses (each one bit, so that a set of actions is a
// mask), the string ids of its properties and the texts of its log entries.
#pragma once

#include <Base/Types.h>

namespace edm {

// Statuses; an action is named by the status it leads to.
inline constexpr LONG kWfRevoke = 0;  // only SetWorkflowStatus takes it: back to Released
inline constexpr LONG kWfReleased = 1;
inline constexpr LONG kWfInitiated = 2;
inline constexpr LONG kWfRefused = 4;
inline constexpr LONG kWfAssigned = 8;
inline constexpr LONG kWfUnderChange = 16;
inline constexpr LONG kWfSubmitted = 32;
inline constexpr LONG kWfInReview = 64;
inline constexpr LONG kWfRejected = 128;
inline constexpr LONG kWfApproved = 256;
inline constexpr LONG kWfQuickChange = 512;
inline constexpr LONG kWfUnchanged = 1024;
inline constexpr LONG kWfRetired = 2048;
// A status with this bit belongs to a configurable workflow.
inline constexpr LONG kWfConfigurable = 4096;

// Workflow control flags of a document type.
inline constexpr LONG kWfFlagStartInitiate = 0x01;
inline constexpr LONG kWfFlagStartAssign = 0x02;
inline constexpr LONG kWfFlagForwardChange = 0x04;
inline constexpr LONG kWfFlagForwardReview = 0x08;
inline constexpr LONG kWfFlagSubmit = 0x10;
inline constexpr LONG kWfFlagReleaseFromReview = 0x20;
inline constexpr LONG kWfFlagReviewDirectly = 0x40;
inline constexpr LONG kWfFlagNoDirectRelease = 0x80;

// String ids of the properties of "KSDocumentWorkFlowPropertySet".
inline constexpr UINT kIdsDocumentWorkFlowPropertySet = 1136;  // "KSDocumentWorkFlowPropertySet"
inline constexpr UINT kIdsWfStatus = 1138;                     // "_PET2_REMOTE_STATUS"
inline constexpr UINT kIdsWfToDoAction = 1140;                 // "_PET2_REMOTE_TODOACTION"
inline constexpr UINT kIdsWfToDoPerson = 1142;                 // "_PET2_REMOTE_TODOPERSON"
inline constexpr UINT kIdsWfManager = 1144;                    // "_PET2_REMOTE_MANAGER"
inline constexpr UINT kIdsWfComment = 1146;                    // "_PET2_REMOTE_COMMENT"
inline constexpr UINT kIdsWfStatusText = 1150;                 // "_PET2_REMOTE_STATUSTEXT"

// The log texts of the steps (printf-style, one to three "%s": the acting user, the to-do person, the comment).
inline constexpr char16_t kLogReleased[] = u"%s Released: %s";
inline constexpr char16_t kLogUnretired[] = u"%s Unretired: %s";
inline constexpr char16_t kLogSubmittedWorkingCopy[] = u"%s Submitted Working Copy: %s";
inline constexpr char16_t kLogInitiated[] = u"%s Initiated: %s";
inline constexpr char16_t kLogRefused[] = u"%s Refused: %s";
inline constexpr char16_t kLogAssigned[] = u"%s Assigned to %s: %s";
inline constexpr char16_t kLogStartChange[] = u"%s Start Change: %s";
inline constexpr char16_t kLogSubmitted[] = u"%s Submitted: %s";
inline constexpr char16_t kLogSentForReview[] = u"%s Sent for Review to %s: %s";
inline constexpr char16_t kLogRejected[] = u"%s Rejected: %s";
inline constexpr char16_t kLogApproved[] = u"%s Approved: %s";
inline constexpr char16_t kLogQuickChange[] = u"%s Started Quick Change: %s";
inline constexpr char16_t kLogCreatedWorkingCopy[] = u"%s Created Working Copy: %s";
inline constexpr char16_t kLogCreatedWorkingCopyFor[] = u"%s Created Working Copy for %s: %s";
inline constexpr char16_t kLogCreated[] = u"%s Created: %s";
inline constexpr char16_t kLogRetired[] = u"%s Retired: %s";
inline constexpr char16_t kLogForwarded[] = u"%s Forwarded to %s: %s";
inline constexpr char16_t kLogRevokedWorkflow[] = u"%s Revoked Workflow";
inline constexpr char16_t kLogRevokedQuickChange[] = u"%s Revoked Quick Change";
inline constexpr char16_t kLogRevokedWorkingCopy[] = u"%s Revoked Working Copy";
inline constexpr char16_t kLogChangedManager[] = u"%s Changed manager to %s";
inline constexpr char16_t kLogRevision[] = u"Revision %s";

}  // namespace edm
