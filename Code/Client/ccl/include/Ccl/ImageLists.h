// Image lists made from bitmap resources: the cell size from the bitmap (square cells of its height unless a
// width is given), the mask colour from its top-left pixel, the colour depth from its colour count. A bitmap
// resource holds a device-independent bitmap, with or without its file header.
#pragma once

#include <Ccl/CcImageList.h>

#include <Base/Export.h>
#include <Base/Types.h>

// Mask colour argument: the colour of the bitmap's top-left pixel.
constexpr COLORREF CLR_TOPLEFT = 0xFFFFFFFE;

// The colour depth in bits of a list for a bitmap of colorCount colours: 24, 16, 8, 4, or 0 (the default
// depth) for fewer than 16.
CV_EXPORT int CcImageListColorDepth(ULONGLONG colorCount);

// Makes list from bitmap id of module (null: the library's resource module, else the program) with cells
// cellWidth wide (0 or less: square cells of the bitmap's height). True when the list was made.
CV_EXPORT bool CcCreateImageList(CcImageList& list, HMODULE module, UINT bitmapId, int cellWidth, int grow,
                                 COLORREF mask);
CV_EXPORT bool CcCreateImageListFromResource(CcImageList& list, UINT bitmapId, int cellWidth, int grow,
                                             COLORREF mask);
// Adds the bitmap's cells masked with its top-left pixel; a bitmap of another height than the list's icons is
// first scaled to the icon height and a width of (width / height) icons. The index of the first image added,
// -1 on failure.
CV_EXPORT int CcImageListAddBitmap(CcImageList& list, HMODULE module, UINT bitmapId);
