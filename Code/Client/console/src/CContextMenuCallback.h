// Collects the items a snap-in adds to a context menu, in its order, keeping only the insertion points allowed.
#pragma once

#include <Console/ConsoleHost.h>

#include <Com/ObjectRoot.h>

#include <QString>

#include <vector>

class CContextMenuCallback : public CvObjectRoot, public IContextMenuCallback {
 public:
  struct Item {
    QString name;
    QString status;
    LONG command = 0;
    LONG insertionPoint = 0;
    LONG flags = 0;
  };
  explicit CContextMenuCallback(LONG allowed) : CvObjectRoot(false), allowed_(allowed) {}
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT AddItem(CONTEXTMENUITEM* item) override;
  const std::vector<Item>& items() const { return items_; }

 private:
  LONG allowed_;
  std::vector<Item> items_;
};
