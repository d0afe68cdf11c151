// The string ids, node types and commands of the user-management nodes (res/mgmtsnap.rc).
#pragma once

#include <Base/Guid.h>

#include "NodeImages.h"

constexpr unsigned kIdsUserManagementName = 832;         // "Corvana Users and Groups"
constexpr unsigned kIdsUserManagementDescription = 833;  // "Manage $PRODUCTNAME users and groups"
constexpr unsigned kIdsUserItemName = 992;
constexpr unsigned kIdsUserItemDescription = 993;
constexpr unsigned kIdsUserListName = 994;
constexpr unsigned kIdsUserListDescription = 995;
constexpr unsigned kIdsGroupItemName = 996;
constexpr unsigned kIdsGroupItemDescription = 997;
constexpr unsigned kIdsGroupListName = 998;
constexpr unsigned kIdsGroupListDescription = 999;
constexpr unsigned kIdsColumnFullName = 540;
constexpr unsigned kIdsColumnInitials = 554;
constexpr unsigned kIdsColumnTitle = 556;
constexpr unsigned kIdsColumnUnit = 557;
constexpr unsigned kIdsColumnUserStatus = 558;
constexpr unsigned kIdsUserStateLocked = 24000;     // "Locked "
constexpr unsigned kIdsUserStateNoAccount = 24001;  // "NoAccount "
constexpr unsigned kIdsUserStateInactive = 24002;   // "Inactive"

inline constexpr GUID kUserManagementNodeType = {0x198FE64C, 0xEC8A, 0x4643,
                                                 {0x8A, 0x36, 0xCA, 0x42, 0x3D, 0xA2, 0x1A, 0x49}};
inline constexpr GUID kUserListNodeType = {0x198FE64D, 0xEC8A, 0x4643,
                                           {0x8A, 0x36, 0xCA, 0x42, 0x3D, 0xA2, 0x1A, 0x49}};
inline constexpr GUID kUserNodeType = {0x198FE64E, 0xEC8A, 0x4643, {0x8A, 0x36, 0xCA, 0x42, 0x3D, 0xA2, 0x1A, 0x49}};
inline constexpr GUID kGroupListNodeType = {0x198FE650, 0xEC8A, 0x4643,
                                            {0x8A, 0x36, 0xCA, 0x42, 0x3D, 0xA2, 0x1A, 0x49}};
inline constexpr GUID kGroupNodeType = {0x198FE651, 0xEC8A, 0x4643, {0x8A, 0x36, 0xCA, 0x42, 0x3D, 0xA2, 0x1A, 0x49}};

// Image indices of the nodes.
constexpr int kImageUserManagementNode = kImageUserManagement;
constexpr int kImageUserListNode = kImageUsers;
constexpr int kImageGroupListNode = kImageGroups;
constexpr int kImageGroupNode = kImageGroup;

// Help topics.
constexpr long kHelpUserManagement = 1042;
constexpr long kHelpUsers = 1043;
constexpr long kHelpGroups = 1044;

// Commands of the user and group lists.
constexpr long kCmdNewUser = 32836;
constexpr long kCmdNewGroup = 32838;
