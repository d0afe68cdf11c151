// The names of the waiting list's schema that the list addresses by the vault server's string ids, and its
// privilege.
#pragma once

#include <Base/Types.h>

namespace edm {

constexpr UINT kIdsWaitingListPropertySet = 4500;  // "KSWaitingListPropertySet"
constexpr UINT kIdsWaitingListModifiedBy = 4501;   // "_PET2_LOCAL_MODIFIEDBY"
constexpr UINT kIdsWaitingListClass = 4502;        // "KSWaitingList"
constexpr UINT kIdsWaitingListName = 4503;         // "WaitingList": the base of generated internal names
constexpr UINT kIdsWaitingListDisplayName = 4504;  // "Waiting List": the base of generated display names
constexpr UINT kIdsWaitingListCreated = 1003;      // "_PET4_LOCAL_CREATED"
constexpr UINT kIdsWaitingListCreatedBy = 1004;    // "_PET4_LOCAL_CREATEDBY"
constexpr UINT kIdsWaitingListModified = 6846;     // "_PET2_LOCAL_MODIFIED"

inline constexpr OLECHAR kWaitingListPrivilege[] = u"_DOCUMENT_CHANGE_WAITING_LIST";

}  // namespace edm
