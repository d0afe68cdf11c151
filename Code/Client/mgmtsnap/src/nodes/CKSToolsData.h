// Any node the snap-in shows in the console's scope tree or result list. It answers the console from its class's
// configuration (NodeClass) and hands class-specific work to a few hooks: show, refresh, property change and
// command. Container nodes (CKSToolsContainerNode) add a child list; service nodes (CServiceNode) a service.
//
// A node is owned by its parent (the root by the component data) and lives on the console's window thread. Its
// cookie for the console is its address; its scope item ID and result item ID are 0 until the console has
// inserted it there, and are reset when it leaves the tree or the list.
#pragma once

#include "NodeClass.h"

#include <Console/ConsoleHost.h>

#include <Base/CString.h>
#include <Com/ComPtr.h>

#include <map>
#include <vector>

class CKSTools;
class CKSToolsComponent;

// Who is asking: the console of the component data or of the component, and those objects (either may be null).
struct NodeContext {
  IConsole* console = nullptr;
  CKSTools* data = nullptr;
  CKSToolsComponent* component = nullptr;
};

// The toolbars a component created on its control bar, by toolbar id (the node class's image index stands for it).
using ToolbarMap = std::map<int, ComPtr<IToolbar>>;

class CKSToolsData {
 public:
  explicit CKSToolsData(const NodeClass& nodeClass);
  virtual ~CKSToolsData();
  CKSToolsData(const CKSToolsData&) = delete;
  CKSToolsData& operator=(const CKSToolsData&) = delete;

  const NodeClass& nodeClass() const { return class_; }
  const CString& displayName() const { return displayName_; }
  const CString& description() const { return description_; }
  void setNames(const CString& displayName, const CString& description);
  SCOPEDATAITEM& scopeItem() { return scope_; }
  RESULTDATAITEM& resultItem() { return result_; }
  MMC_COOKIE cookie() const { return reinterpret_cast<MMC_COOKIE>(this); }

  // The console's questions, in the order the console's interfaces ask them.
  virtual HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                         DATA_OBJECT_TYPES type);
  virtual HRESULT GetScopePaneInfo(SCOPEDATAITEM* item);
  virtual HRESULT GetResultViewType(LPOLESTR* viewType, LONG* options, const NodeContext& context);
  virtual HRESULT GetResultPaneInfo(RESULTDATAITEM* item);
  virtual HRESULT AddMenuItems(IContextMenuCallback* callback, LONG* allowed, DATA_OBJECT_TYPES type);
  virtual HRESULT Command(LONG command, const NodeContext& context, DATA_OBJECT_TYPES type);
  virtual HRESULT CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext& context,
                                      DATA_OBJECT_TYPES type);
  virtual HRESULT QueryPagesFor(DATA_OBJECT_TYPES type);
  virtual HRESULT SetControlbar(IControlbar* controlbar, IExtendControlbar* owner, ToolbarMap* toolbars);
  virtual HRESULT ControlbarNotify(IControlbar* controlbar, IExtendControlbar* owner, ToolbarMap* toolbars,
                                   MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                                   DATA_OBJECT_TYPES type);
  // The bytes of a clipboard format; DV_E_CLIPFORMAT for a format the node does not give.
  virtual HRESULT FillData(USHORT format, std::vector<BYTE>* bytes);
  // A data object for {this node, type}; the caller owns it.
  HRESULT GetDataObject(IDataObject** out, DATA_OBJECT_TYPES type);

  // The text of a result column: 0 the display name, 1 the description, 2 the status text.
  virtual CString ColumnText(int column) const;
  // Whether the class's command may run now (menu items otherwise grey, toolbar buttons disabled).
  virtual bool IsCommandEnabled(LONG command) const;

 protected:
  // Hooks of the node class; each answers the console's event. PrepareView runs when the console asks which view
  // to show (before it shows the node), so a list that must be read first can tell whether it failed.
  virtual void PrepareView(const NodeContext& context);
  virtual HRESULT OnShow(const NodeContext& context);
  virtual HRESULT OnRefresh(const NodeContext& context);
  virtual HRESULT OnPropertyChange(const NodeContext& context);
  // S_FALSE: not this class's command.
  virtual HRESULT OnCommand(LONG command, const NodeContext& context);

  // The console's verbs of the class enabled.
  HRESULT EnableVerbs(IConsole* console) const;
  // Properties as the verb a double click runs; the answer for the double click (S_FALSE: the console runs it).
  static HRESULT MakePropertiesTheDefault(IConsole* console);
  // The node's scope item and result item show their texts anew (after the names changed).
  void RefreshItemTexts(IConsole* console);
  HRESULT InsertColumns(IConsole* console) const;

 private:
  const NodeClass& class_;
  CString displayName_;
  CString description_;
  SCOPEDATAITEM scope_{};
  RESULTDATAITEM result_{};
};

// A string of the snap-in's table with "$PRODUCTNAME" expanded.
CString LoadExpandedString(UINT id);
