#include "CKSTWebLocation.h"

#include "CKSTWebAccess.h"
#include "CKSToolsRootNode.h"
#include "MgmtsnapResIds.h"
#include "NodeImages.h"
#include "VaultLocationText.h"

#include <KsTools/KsToolsWebClient.h>

#include <Com/BStr.h>
#include "PageCreators.h"

namespace {

constexpr GUID kWebLocationNodeType = {0x517F03F8, 0x678B, 0x11D3, {0xAE, 0xD0, 0x00, 0xE0, 0x29, 0x44, 0xA4, 0xB0}};

const NodeClass kWebLocationClass{kWebLocationNodeType,
                                  0,
                                  0,
                                  kImageWebLocation,
                                  {{MenuPlace::Top, kCmdAbout, u"&About..."},
                                   {MenuPlace::New, kCmdNewWebLocation, u"&Web Location..."},
                                   {MenuPlace::Task, kCmdStartService, u"&Start Service..."},
                                   {MenuPlace::Task, kCmdStopService, u"St&op Service..."},
                                   {MenuPlace::Task, kCmdRestartService, u"&Restart Service"}},
                                  754,
                                  {kCmdNewWebLocation},
                                  kVerbProperties | kVerbDelete | kVerbRefresh,
                                  1040,
                                  {{kIdsColumnName, 200}, {kIdsColumnDescription, 350}}};

}  // namespace

CKSTWebLocation::CKSTWebLocation(CKSTWebAccess* parent, const CString& key, const CString& name,
                                 const CString& description)
    : CKSToolsData(kWebLocationClass), parent_(parent), key_(key) {
  setNames(name, description);
}

bool CKSTWebLocation::IsCommandEnabled(LONG command) const { return parent_->IsCommandEnabled(command); }

HRESULT CKSTWebLocation::Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                                DATA_OBJECT_TYPES type) {
  switch (event) {
    case MMCN_DELETE:
      return parent_->DeleteLocation(this, context);
    case MMCN_DBLCLICK:
      return MakePropertiesTheDefault(context.console);
    case MMCN_REFRESH:
      return parent_->Notify(MMCN_REFRESH, arg, param, context, type);
    case MMCN_SELECT: {
      if (!HIWORD(arg) || !context.console) return S_OK;
      ComPtr<IConsoleVerb> verbs;
      if (FAILED(context.console->QueryConsoleVerb(&verbs)) || !verbs) return S_OK;
      verbs->SetVerbState(MMC_VERB_PROPERTIES, ENABLED, TRUE);
      verbs->SetVerbState(MMC_VERB_REFRESH, ENABLED, TRUE);
      verbs->SetVerbState(MMC_VERB_DELETE, ENABLED, parent_->WebClientConfigured() ? TRUE : FALSE);
      return S_OK;
    }
    case MMCN_SHOW:
      if (arg && context.console) InsertColumns(context.console);
      return S_OK;
    default:
      return CKSToolsData::Notify(event, arg, param, context, type);
  }
}

HRESULT CKSTWebLocation::OnCommand(LONG command, const NodeContext& context) {
  return parent_->RunCommand(command, context);
}

HRESULT CKSTWebLocation::OnPropertyChange(const NodeContext& context) {
  const char16_t* computer = parent_->root()->computerArgument();
  BStr location, name;
  if (FAILED(KsGetPublishedLocation(computer, key_.GetString(), &location, &name, nullptr, nullptr))) {
    parent_->MarkOutOfDate();
    return S_OK;
  }
  const std::optional<CString> described = KsDescribeVaultLocation(location.Get(), computer, nullptr, nullptr);
  setNames(CString(name.View()), described ? *described : CString(location.View()));
  RefreshItemTexts(context.console);
  return S_OK;
}
HRESULT CKSTWebLocation::CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext&,
                                             DATA_OBJECT_TYPES type) {
  ComPtr<IDataObject> data;
  GetDataObject(&data, type);
  KsAddPage(callback, KsCreateWebLocationPage(parent_->root()->computerArgument(), key_.GetString(), data.Get(),
                                              handle, true));
  return S_OK;
}

HRESULT CKSTWebLocation::QueryPagesFor(DATA_OBJECT_TYPES) { return S_OK; }
