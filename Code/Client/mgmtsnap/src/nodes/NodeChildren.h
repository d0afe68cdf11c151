// The root's children, each made by its node class's own file. A class that cannot be made (or is not part of
// this build) gives null, and the root leaves it out.
#pragma once

#include "CKSToolsData.h"

#include <memory>

class CKSToolsRootNode;

std::unique_ptr<CKSToolsData> NewVaultServerNode(CKSToolsRootNode* root, IConsole* console);
std::unique_ptr<CKSToolsData> NewWebAccessNode(CKSToolsRootNode* root, IConsole* console);
// The file-system service's node and the user-management node (with its check whether the server leaves user
// management to the enterprise services, "ForceShowUserManagementNode" aside) come with their own node classes.
std::unique_ptr<CKSToolsData> NewFileSystemServiceNode(CKSToolsRootNode* root, IConsole* console);
std::unique_ptr<CKSToolsData> NewUserManagementNode(CKSToolsRootNode* root, IConsole* console);
