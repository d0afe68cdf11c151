// One item of a bitmap menu: what it shows and which item of the menu it is.
#pragma once

#include <Ccl/CcImageList.h>

#include <Base/Types.h>

#include <QString>

#include <memory>

struct CcBitmapMenuData {
  int imageIndex = -1;         // in the item's image list
  long long imageState = -1;   // negative: the item shows no image of its own
  UINT flags = 0;              // the platform's menu flags of the item
  UINT_PTR id = 0;             // command id, the submenu for a popup item, 0 for a separator
  DWORD seen = 0;              // marks the records found again while the menu is read again
  std::unique_ptr<CcImageList> imageList;  // the item's own images, or none
  void* reserved = nullptr;
  QString text;                // "&" mnemonics, optionally a tab and the accelerator text
};
