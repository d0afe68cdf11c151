// The test snap-in's component data: its scope nodes (a root with Alpha, holding Gamma, and Beta, which shows the
// message view), their context menu and property sheet, its help file and its saved state (the nodes' names and
// sizes, the children added through the menu).
#pragma once

#include "TestSnapinProbe.h"

#include <Console/ConsoleHost.h>

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>

#include <map>
#include <string>
#include <vector>

class TestComponentData : public CvObjectRoot,
                          public IComponentData,
                          public IExtendContextMenu,
                          public IExtendPropertySheet,
                          public IPersistStreamInit,
                          public ISnapinHelp {
 public:
  TestComponentData();
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  // IComponentData
  HRESULT Initialize(IUnknown* unknown) override;
  HRESULT CreateComponent(IComponent** component) override;
  HRESULT Notify(IDataObject* data, MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) override;
  HRESULT Destroy() override;
  HRESULT QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES type, IDataObject** data) override;
  HRESULT GetDisplayInfo(SCOPEDATAITEM* item) override;
  HRESULT CompareObjects(IDataObject* a, IDataObject* b) override;
  // IExtendContextMenu
  HRESULT AddMenuItems(IDataObject* data, IContextMenuCallback* callback, LONG* allowed) override;
  HRESULT Command(LONG command, IDataObject* data) override;
  // IExtendPropertySheet
  HRESULT CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, IDataObject* data) override;
  HRESULT QueryPagesFor(IDataObject* data) override;
  // IPersistStreamInit
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
  HRESULT InitNew() override;
  // ISnapinHelp
  HRESULT GetHelpTopic(LPOLESTR* topic) override;

  // The nodes' names as the pages and the component read and write them.
  const std::u16string& name(LPARAM cookie) const;
  void setName(LPARAM cookie, const std::u16string& name);
  IConsole2* console() const { return console_.Get(); }
  // Deletes the node's children from the console and inserts them again, as a refresh rebuilds a node.
  HRESULT rebuild(LPARAM cookie);

 private:
  struct Node {
    std::u16string name;
    LPARAM parent = -1;
    HSCOPEITEM id = 0;
  };
  void insertChildren(LPARAM parent, HSCOPEITEM parentId);

  ComPtr<IConsole2> console_;
  ComPtr<IConsoleNameSpace2> nameSpace_;
  std::map<LPARAM, Node> nodes_;
  LPARAM nextCookie_ = 10;
  bool dirty_ = false;
};
