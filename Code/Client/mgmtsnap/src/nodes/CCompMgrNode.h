// The snap-in's place under Computer Management: its "Services and Applications" node, which the snap-in extends
// by inserting the root under it for the computer Computer Management manages.
#pragma once

#include "CKSToolsData.h"

class CKSToolsRootNode;

class CCompMgrNode : public CKSToolsData {
 public:
  explicit CCompMgrNode(CKSToolsRootNode* root);

  // The computer of Computer Management's data object ("MMC_SNAPIN_MACHINE_NAME"); null when it names none.
  void ReadMachineName(IDataObject* data);
  const CString& machineName() const { return machineName_; }

  HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                 DATA_OBJECT_TYPES type) override;
  HRESULT GetScopePaneInfo(SCOPEDATAITEM* item) override;
  HRESULT GetResultPaneInfo(RESULTDATAITEM* item) override;
  HRESULT AddMenuItems(IContextMenuCallback* callback, LONG* allowed, DATA_OBJECT_TYPES type) override;
  HRESULT ControlbarNotify(IControlbar* controlbar, IExtendControlbar* owner, ToolbarMap* toolbars,
                           MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                           DATA_OBJECT_TYPES type) override;
  HRESULT SetControlbar(IControlbar* controlbar, IExtendControlbar* owner, ToolbarMap* toolbars) override;
  HRESULT FillData(USHORT format, std::vector<BYTE>* bytes) override;

 private:
  CKSToolsRootNode* root_;
  CString machineName_;
};
