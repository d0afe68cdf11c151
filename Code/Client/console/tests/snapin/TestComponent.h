// The test snap-in's component: fills the result pane (two columns, two items per node, or the message view for
// Beta), enables the verbs, adds a result item's menu entry and owns the toolbar.
#pragma once

#include "TestSnapinProbe.h"

#include <Console/ConsoleHost.h>

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>

#include <map>
#include <string>

class TestComponentData;

class TestComponent : public CvObjectRoot, public IComponent, public IExtendContextMenu, public IExtendControlbar {
 public:
  explicit TestComponent(TestComponentData* owner);
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  // IComponent
  HRESULT Initialize(IConsole* console) override;
  HRESULT Notify(IDataObject* data, MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) override;
  HRESULT Destroy(MMC_COOKIE cookie) override;
  HRESULT QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES type, IDataObject** data) override;
  HRESULT GetResultViewType(MMC_COOKIE cookie, LPOLESTR* viewType, LONG* options) override;
  HRESULT GetDisplayInfo(RESULTDATAITEM* item) override;
  HRESULT CompareObjects(IDataObject* a, IDataObject* b) override;
  // IExtendContextMenu
  HRESULT AddMenuItems(IDataObject* data, IContextMenuCallback* callback, LONG* allowed) override;
  HRESULT Command(LONG command, IDataObject* data) override;
  // IExtendControlbar
  HRESULT SetControlbar(IControlbar* controlbar) override;
  HRESULT ControlbarNotify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) override;

 private:
  HRESULT show(LPARAM cookie);
  HRESULT select(IDataObject* data, bool scope, bool selected);

  ComPtr<TestComponentData> owner_;
  ComPtr<IConsole2> console_;
  ComPtr<IResultData> results_;
  ComPtr<IHeaderCtrl2> header_;
  ComPtr<IControlbar> controlbar_;
  ComPtr<IToolbar> toolbar_;
  std::map<LPARAM, std::u16string> items_;
  std::u16string text_;  // what GetDisplayInfo last answered, kept until the next call
};
