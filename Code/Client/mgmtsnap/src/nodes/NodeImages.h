// The pictures of the snap-in's nodes and commands: icons of the desktop's icon theme where one says what the node
// or command is, else Qt's own standard icons (a desktop without a theme, the offscreen tests).
#pragma once

#include <Console/ConsoleHost.h>

#include <QImage>

#include <vector>

// Image indices of the node classes, as the snap-in's image list numbers them (8 and the unfilled 3 and 6 show
// no node).
enum NodeImage : int {
  kImageComputer = 0,
  kImageVaultServer = 1,
  kImageFileSystemService = 2,
  kImageWebAccess = 4,
  kImageWebLocation = 5,
  kImageVault = 7,
  kImageFilters = 9,
  kImageFilter = 10,
  kImageDrives = 11,
  kImageDrive = 12,
  kImageShares = 13,
  kImageShare = 14,
  kImageUserManagement = 15,
  kImageUsers = 16,
  kImageUser = 17,
  kImageUserNoAccount = 18,
  kImageUserDisabled = 19,
  kImageGroups = 20,
  kImageGroup = 21,
  kImageVaultUpgrade = 22,
  kImageVaultReindex = 23,
  kImageUserLocked = 24,
};

constexpr int kNodeImageSize = 16;
constexpr int kToolbarImageSize = 16;

// Loads every node image into the console's image list; the result of the last load.
HRESULT KsAddNodeImages(IImageList* images);
// The picture of one node image in size pixels (a null image for an index without one).
QImage NodeImagePicture(int index, int size = kNodeImageSize);
// The toolbar pictures of commands, side by side in their order.
QImage CommandImageStrip(const std::vector<LONG>& commands);
