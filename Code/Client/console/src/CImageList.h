// An image list of the console's views: pictures by number, cut from the strips the snap-in gives.
#pragma once

#include <Console/ConsoleHost.h>

#include <Com/ObjectRoot.h>

#include <QIcon>

#include <map>

class CImageList : public CvObjectRoot, public IImageList {
 public:
  CImageList() : CvObjectRoot(false) {}
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT ImageListSetIcon(LONG_PTR* icon, LONG index) override;
  HRESULT ImageListSetStrip(LONG_PTR* small, LONG_PTR* large, LONG start, DWORD mask) override;

  // The picture of that number, or an empty icon.
  QIcon icon(int index) const;
  void clear() { icons_.clear(); }

 private:
  std::map<int, QIcon> icons_;
};
