// A snap-in's toolbar: buttons cut from its bitmap strip, shown while attached; a click goes to the owner as
// MMCN_BTN_CLICK with the selection's data object.
#pragma once

#include <Console/ConsoleHost.h>

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>

#include <QImage>
#include <QPointer>

#include <functional>
#include <vector>

class QAction;
class QToolBar;

class CToolbar : public CvObjectRoot, public IToolbar {
 public:
  // selection: the data object of the console's current selection at the time of a click.
  CToolbar(QToolBar* bar, IExtendControlbar* owner, std::function<ComPtr<IDataObject>()> selection);
  ~CToolbar() override;
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT AddBitmap(INT count, void* bitmap, INT cx, INT cy, DWORD mask) override;
  HRESULT AddButtons(INT count, MMCBUTTON* buttons) override;
  HRESULT InsertButton(INT index, MMCBUTTON* button) override;
  HRESULT DeleteButton(INT index) override;
  HRESULT GetButtonState(INT command, MMC_BUTTON_STATE state, BOOL* value) override;
  HRESULT SetButtonState(INT command, MMC_BUTTON_STATE state, BOOL value) override;

  void setAttached(bool attached);
  // The console closes: the owner is let go and the bar removed.
  void release();

 private:
  QAction* actionOf(INT command) const;

  QPointer<QToolBar> bar_;
  ComPtr<IExtendControlbar> owner_;
  std::function<ComPtr<IDataObject>()> selection_;
  std::vector<QImage> pictures_;
};
