// The snap-in's component data: the object the console creates first. It owns the root node (and the node under
// which it sits inside Computer Management), holds the console, creates one component per view and keeps the
// managed computer in the console's saved state: 520 bytes, the computer name as 260 UTF-16 code units,
// zero-padded (all zeros: this computer).
#pragma once

#include "CCompMgrNode.h"
#include "CKSToolsRootNode.h"

#include <Console/ConsoleHost.h>

#include <Base/Boundary.h>
#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>

#include <memory>

class CKSTools : public CvObjectRoot,
                 public IComponentData,
                 public IExtendPropertySheet,
                 public IExtendContextMenu,
                 public IPersistStreamInit,
                 public ISnapinHelp2 {
 public:
  static constexpr ULONG kSavedStateBytes = 520;

  CKSTools();
  ~CKSTools() override;
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  CKSToolsRootNode* root() const { return root_.get(); }
  IConsole* console() const { return console_.Get(); }
  // The node and data-object type a data object stands for: Computer Management's node (its machine name read
  // from the data object), else the node of this snap-in's data object. E_NOTIMPL for none or a special value.
  HRESULT ResolveNode(IDataObject* data, CKSToolsData** node, DATA_OBJECT_TYPES* type);
  // Runs call(node, type) on the node a data object stands for, inside the COM boundary; the resolution's failure
  // as it is.
  template <class Call>
  HRESULT ForNode(IDataObject* data, Call call) {
    return CvComBoundary([&]() -> HRESULT {
      CKSToolsData* node = nullptr;
      DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
      const HRESULT hr = ResolveNode(data, &node, &type);
      return FAILED(hr) ? hr : call(node, type);
    });
  }
  // The node of a console cookie (0: the root).
  CKSToolsData* NodeOfCookie(MMC_COOKIE cookie) const;

  // IComponentData
  HRESULT Initialize(IUnknown* unknown) override;
  HRESULT CreateComponent(IComponent** component) override;
  HRESULT Notify(IDataObject* data, MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) override;
  HRESULT Destroy() override;
  HRESULT QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES type, IDataObject** data) override;
  HRESULT GetDisplayInfo(SCOPEDATAITEM* item) override;
  HRESULT CompareObjects(IDataObject* a, IDataObject* b) override;
  // IExtendPropertySheet
  HRESULT CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, IDataObject* data) override;
  HRESULT QueryPagesFor(IDataObject* data) override;
  // IExtendContextMenu
  HRESULT AddMenuItems(IDataObject* data, IContextMenuCallback* callback, LONG* allowed) override;
  HRESULT Command(LONG command, IDataObject* data) override;
  // IPersistStreamInit
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
  HRESULT InitNew() override;
  // ISnapinHelp2
  HRESULT GetHelpTopic(LPOLESTR* topic) override;
  HRESULT GetLinkedTopics(LPOLESTR* topics) override;

 private:
  NodeContext Context() { return NodeContext{console_.Get(), this, nullptr}; }

  ComPtr<IConsole> console_;
  std::unique_ptr<CKSToolsRootNode> root_;
  CCompMgrNode extension_;
  bool dirty_ = false;
};
