// Image lists from the test program's bitmap strips: cell sizes, colour depths, the top-left mask and the
// scaling of a strip of another height.
#include <Ccl/ImageLists.h>
#include <Ccl/SysColor.h>

#include "data/TestDialogIds.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(ImageLists, ColorDepthFollowsTheColorCount) {
  struct Case {
    ULONGLONG colors;
    int depth;
  } cases[] = {{2, 0}, {15, 0}, {16, 4}, {255, 4}, {256, 8}, {0xFFFF, 8}, {0x10000, 16}, {0xFFFFFF, 16},
               {0x1000000, 24}, {1ULL << 32, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colors);
    EXPECT_EQ(CcImageListColorDepth(c.colors), c.depth);
  }
}

TEST(ImageLists, StripsAreCutIntoCellsWithTheirDepthAndMask) {
  struct Case {
    UINT bitmap;
    int cellWidth;
    COLORREF mask;
    int images;
    QSize size;
    int depth;
    bool cornerTransparent;
  } cases[] = {
      {IDB_STRIP16, 0, CLR_TOPLEFT, 10, {16, 16}, 0, true},     // 16 colours: the direct load, default depth
      {IDB_STRIP24, 0, CLR_TOPLEFT, 10, {16, 16}, 24, true},    // 24 bits: a 24-bit list
      {IDB_STRIP24, 32, CLR_NONE, 5, {32, 16}, 0, false},       // width and mask given: loaded directly
      {IDB_STRIP24, 32, CLR_TOPLEFT, 5, {32, 16}, 24, true},
      {IDB_STRIP24, 16, RGB(255, 0, 255), 10, {16, 16}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bitmap << " " << c.cellWidth);
    CcImageList list;
    ASSERT_TRUE(CcCreateImageListFromResource(list, c.bitmap, c.cellWidth, 4, c.mask));
    EXPECT_EQ(list.GetImageCount(), c.images);
    EXPECT_EQ(list.GetIconSize(), c.size);
    EXPECT_EQ(list.ColorDepth(), c.depth);
    const QImage first = list.Image(0).toImage();
    EXPECT_EQ(qAlpha(first.pixel(0, 0)) == 0, c.cornerTransparent);
    EXPECT_EQ(qAlpha(first.pixel(5, 5)), 255);  // the cell's own colour stays
  }
}

TEST(ImageLists, AMissingBitmapMakesNoList) {
  CcImageList list;
  EXPECT_FALSE(CcCreateImageList(list, nullptr, 9999, 0, 4, CLR_TOPLEFT));
  EXPECT_FALSE(list.IsCreated());
  EXPECT_EQ(CcImageListAddBitmap(list, nullptr, IDB_STRIP24), -1);  // no list to add to
}

TEST(ImageLists, ABitmapOfAnotherHeightIsScaledToTheIcons) {
  CcImageList list;
  ASSERT_TRUE(CcCreateImageListFromResource(list, IDB_STRIP24, 0, 4, CLR_TOPLEFT));
  EXPECT_EQ(CcImageListAddBitmap(list, nullptr, IDB_STRIP64X32), 10);  // 64 x 32 becomes 32 x 16: two images
  EXPECT_EQ(list.GetImageCount(), 12);
  const QImage scaled = list.Image(10).toImage();
  EXPECT_EQ(scaled.size(), QSize(16, 16));
  EXPECT_EQ(qAlpha(scaled.pixel(0, 0)), 0);
  EXPECT_EQ(QColor(scaled.pixel(8, 8)), QColor(200, 30, 30));
}

}  // namespace
