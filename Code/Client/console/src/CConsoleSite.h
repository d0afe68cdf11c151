// What one loaded snap-in talks to: the console, its name space, the result pane and its header, help, the
// property-sheet provider and the control bar, all on one object as the snap-in may ask any of them from any
// other. It forwards to the console window while that lives, and answers E_UNEXPECTED after it closed. Every
// method runs inside the COM boundary: no exception of the window's code reaches the snap-in.
#pragma once

#include <Console/ConsoleHost.h>
#include <Console/ConsoleWindow.h>

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>

#include <QPointer>
#include <QString>

#include <vector>

class CToolbar;

// The name space and the result data both have a DeleteItem of one signature; these give each its own name.
class ConsoleNameSpaceAdapter : public IConsoleNameSpace2 {
 public:
  HRESULT DeleteItem(HSCOPEITEM item, LONG deleteThis) final { return DeleteScopeItem(item, deleteThis); }

 protected:
  virtual HRESULT DeleteScopeItem(HSCOPEITEM item, LONG deleteThis) = 0;
};

class ResultDataAdapter : public IResultData {
 public:
  HRESULT DeleteItem(HRESULTITEM item, INT column) final { return DeleteResultItem(item, column); }

 protected:
  virtual HRESULT DeleteResultItem(HRESULTITEM item, INT column) = 0;
};

class CConsoleSite : public CvObjectRoot,
                     public IConsole2,
                     public ConsoleNameSpaceAdapter,
                     public ResultDataAdapter,
                     public IHeaderCtrl2,
                     public IDisplayHelp,
                     public IPropertySheetProvider,
                     public IControlbar {
 public:
  explicit CConsoleSite(ConsoleWindow* window);
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  void setSnapin(IComponentData* data, IComponent* component);
  IComponentData* componentData() const { return data_.Get(); }
  IComponent* component() const { return component_.Get(); }
  IExtendControlbar* controlbarOwner() const { return controlbarOwner_.Get(); }
  // The window closed: every later call fails, toolbars go.
  void detach();

  // IConsole
  HRESULT SetHeader(IHeaderCtrl* header) override;
  HRESULT SetToolbar(IToolbar* toolbar) override;
  HRESULT QueryResultView(IUnknown** view) override;
  HRESULT QueryScopeImageList(IImageList** images) override;
  HRESULT QueryResultImageList(IImageList** images) override;
  HRESULT UpdateAllViews(IDataObject* data, LPARAM arg, LONG_PTR hint) override;
  HRESULT MessageBox(LPCWSTR text, LPCWSTR title, UINT style, INT* result) override;
  HRESULT QueryConsoleVerb(IConsoleVerb** verb) override;
  HRESULT SelectScopeItem(HSCOPEITEM item) override;
  HRESULT GetMainWindow(HWND* window) override;
  HRESULT NewWindow(HSCOPEITEM item, ULONG options) override;
  // IConsole2
  HRESULT Expand(HSCOPEITEM item, BOOL expand) override;
  HRESULT IsTaskpadViewPreferred() override;
  HRESULT SetStatusText(LPOLESTR text) override;
  // IConsoleNameSpace2
  HRESULT InsertItem(SCOPEDATAITEM* item) override;
  HRESULT SetItem(SCOPEDATAITEM* item) override;
  HRESULT GetItem(SCOPEDATAITEM* item) override;
  HRESULT GetChildItem(HSCOPEITEM item, HSCOPEITEM* child, MMC_COOKIE* cookie) override;
  HRESULT GetNextItem(HSCOPEITEM item, HSCOPEITEM* next, MMC_COOKIE* cookie) override;
  HRESULT GetParentItem(HSCOPEITEM item, HSCOPEITEM* parent, MMC_COOKIE* cookie) override;
  HRESULT Expand(HSCOPEITEM item) override;
  HRESULT AddExtension(HSCOPEITEM item, CLSID* extension) override;
  // IResultData
  HRESULT InsertItem(RESULTDATAITEM* item) override;
  HRESULT FindItemByLParam(LPARAM lParam, HRESULTITEM* item) override;
  HRESULT DeleteAllRsltItems() override;
  HRESULT SetItem(RESULTDATAITEM* item) override;
  HRESULT GetItem(RESULTDATAITEM* item) override;
  HRESULT GetNextItem(RESULTDATAITEM* item) override;
  HRESULT ModifyItemState(INT index, HRESULTITEM item, UINT add, UINT remove) override;
  HRESULT ModifyViewStyle(LONG add, LONG remove) override;
  HRESULT SetViewMode(LONG mode) override;
  HRESULT GetViewMode(LONG* mode) override;
  HRESULT UpdateItem(HRESULTITEM item) override;
  HRESULT Sort(INT column, DWORD options, LPARAM userParam) override;
  HRESULT SetDescBarText(LPOLESTR text) override;
  HRESULT SetItemCount(INT count, DWORD options) override;
  // IHeaderCtrl2
  HRESULT InsertColumn(INT column, LPCWSTR title, INT format, INT width) override;
  HRESULT DeleteColumn(INT column) override;
  HRESULT SetColumnText(INT column, LPCWSTR title) override;
  HRESULT GetColumnText(INT column, LPOLESTR* text) override;
  HRESULT SetColumnWidth(INT column, INT width) override;
  HRESULT GetColumnWidth(INT column, INT* width) override;
  HRESULT SetChangeTimeOut(ULONG timeout) override;
  HRESULT SetColumnFilter(UINT column, DWORD type, void* data) override;
  HRESULT GetColumnFilter(UINT column, DWORD* type, void* data) override;
  // IDisplayHelp
  HRESULT ShowTopic(LPOLESTR topic) override;
  // IPropertySheetProvider
  HRESULT CreatePropertySheet(LPCWSTR title, BOOLEAN type, MMC_COOKIE cookie, IDataObject* data,
                              DWORD options) override;
  HRESULT FindPropertySheet(MMC_COOKIE cookie, IComponent* component, IDataObject* data) override;
  HRESULT AddPrimaryPages(IUnknown* snapin, BOOL createHandle, HWND notifyWindow, BOOL scopePane) override;
  HRESULT AddExtensionPages() override;
  HRESULT Show(LONG_PTR window, INT page) override;
  // IControlbar
  HRESULT Create(MMC_CONTROL_TYPE type, IExtendControlbar* owner, IUnknown** control) override;
  HRESULT Attach(MMC_CONTROL_TYPE type, IUnknown* control) override;
  HRESULT Detach(IUnknown* control) override;

 protected:
  HRESULT DeleteScopeItem(HSCOPEITEM item, LONG deleteThis) override;
  HRESULT DeleteResultItem(HRESULTITEM item, INT column) override;

 private:
  struct PendingSheet {
    bool open = false;
    bool wizard = false;
    QString title;
    MMC_COOKIE cookie = 0;
    bool scope = true;
    ComPtr<IDataObject> data;
    std::vector<ComPtr<IConsolePropertyPage>> pages;
  };

  QPointer<ConsoleWindow> window_;
  ComPtr<IComponentData> data_;
  ComPtr<IComponent> component_;
  ComPtr<IExtendControlbar> controlbarOwner_;
  std::vector<ComPtr<CToolbar>> toolbars_;
  PendingSheet sheet_;
};
