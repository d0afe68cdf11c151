// One view's component: it forwards the console's questions about result panes, menus, pages and toolbars to the
// node that the data object or cookie names, and keeps the toolbars it made on its control bar.
#pragma once

#include "CKSToolsData.h"

#include <Console/ConsoleHost.h>

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>

class CKSTools;

class CKSToolsComponent : public CvObjectRoot,
                          public IComponent,
                          public IExtendPropertySheet,
                          public IExtendContextMenu,
                          public IExtendControlbar {
 public:
  // data: the owning component data (a reference is held).
  explicit CKSToolsComponent(CKSTools* data);
  ~CKSToolsComponent() override;
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  // The task pad's title: the snap-in title.
  const CString& title() const { return title_; }

  // IComponent
  HRESULT Initialize(IConsole* console) override;
  HRESULT Notify(IDataObject* data, MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) override;
  HRESULT Destroy(MMC_COOKIE cookie) override;
  HRESULT QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES type, IDataObject** data) override;
  HRESULT GetResultViewType(MMC_COOKIE cookie, LPOLESTR* viewType, LONG* options) override;
  HRESULT GetDisplayInfo(RESULTDATAITEM* item) override;
  HRESULT CompareObjects(IDataObject* a, IDataObject* b) override;
  // IExtendPropertySheet
  HRESULT CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, IDataObject* data) override;
  HRESULT QueryPagesFor(IDataObject* data) override;
  // IExtendContextMenu
  HRESULT AddMenuItems(IDataObject* data, IContextMenuCallback* callback, LONG* allowed) override;
  HRESULT Command(LONG command, IDataObject* data) override;
  // IExtendControlbar
  HRESULT SetControlbar(IControlbar* controlbar) override;
  HRESULT ControlbarNotify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) override;

 private:
  NodeContext Context();
  void ReleaseToolbars();

  ComPtr<CKSTools> data_;
  ComPtr<IConsole> console_;
  ComPtr<IControlbar> controlbar_;
  ToolbarMap toolbars_;
  CString title_;
};
