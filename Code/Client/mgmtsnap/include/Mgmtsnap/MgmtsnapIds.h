// The class ids and node types of the administration snap-in, as the console and its tests name them.
#pragma once

#include <Base/Guid.h>

// The component data, registered as the stand-alone snap-in.
inline constexpr CLSID CLSID_KSTools = {0x517F03F1, 0x678B, 0x11D3, {0xAE, 0xD0, 0x00, 0xE0, 0x29, 0x44, 0xA4, 0xB0}};
// The about object the console asks for the snap-in's description before it is added.
inline constexpr CLSID CLSID_KSToolsAbout = {0x517F03F2, 0x678B, 0x11D3,
                                             {0xAE, 0xD0, 0x00, 0xE0, 0x29, 0x44, 0xA4, 0xB0}};

// Node types.
inline constexpr GUID kRootNodeType = {0x517F03F3, 0x678B, 0x11D3, {0xAE, 0xD0, 0x00, 0xE0, 0x29, 0x44, 0xA4, 0xB0}};
inline constexpr GUID kVaultServerNodeType = {0x517F03F4, 0x678B, 0x11D3,
                                              {0xAE, 0xD0, 0x00, 0xE0, 0x29, 0x44, 0xA4, 0xB0}};
inline constexpr GUID kWebAccessNodeType = {0x517F03F7, 0x678B, 0x11D3,
                                            {0xAE, 0xD0, 0x00, 0xE0, 0x29, 0x44, 0xA4, 0xB0}};
// Computer Management's "Services and Applications" node, which the snap-in extends.
inline constexpr GUID kServicesAndApplicationsNodeType = {0x476E6449, 0xAAFF, 0x11D0,
                                                          {0xB9, 0x44, 0x00, 0xC0, 0x4F, 0xD8, 0xD5, 0xB0}};
