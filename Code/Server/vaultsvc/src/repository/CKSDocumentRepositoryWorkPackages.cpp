// The repository as the vault's root work package: the work package's face for the main area, the current work
// package and work list of the section, and the work packages and work lists reached from the main area. The
// work itself is a work package's, bound to the section's root context (the main work package).
#include "repository/CKSDocumentRepository.h"

#include "workpackage/KsWorkPackageMakers.h"
#include "edm/KsEdmCodes.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsBaseline.h>

namespace {

// The column of a baseline's moment in the baseline list.
constexpr LONG kBaselineMomentColumn = 2;

}  // namespace

HRESULT CKSDocumentRepository::GetRootContext(IKSContext** context) {
  *context = nullptr;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  ComPtr<IKSContext> current;
  HRESULT hr = Section()->get_Context(&current);
  if (SUCCEEDED(hr) && !current) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  // The root is the context without a parent.
  for (;;) {
    ComPtr<IKSContext> parent;
    hr = current->get_ParentContext(&parent);
    if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
      Error().ClearErrorInfo();
      *context = current.Detach();
      return S_OK;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, current.Get());
    current = parent;
  }
}

HRESULT CKSDocumentRepository::GetMainWorkPackage(IKSWorkPackage4** workPackage) {
  *workPackage = nullptr;
  ComPtr<IKSContext> root;
  HRESULT hr = GetRootContext(&root);
  if (FAILED(hr)) return hr;
  hr = edm::KsMakeWorkPackage(Module(), root.Get(), workPackage);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

// Runs expression on the main work package (main); its failure comes with the work package's error information.
#define KS_ON_MAIN_WORK_PACKAGE_RUN(expression)                             \
  return Error().Guard([&] {                                                \
    ComPtr<IKSWorkPackage4> main;                                           \
    HRESULT hr = GetMainWorkPackage(main.ReleaseAndGetAddressOf());         \
    if (FAILED(hr)) return hr;                                              \
    hr = expression;                                                        \
    if (FAILED(hr)) Error().TakeOver(hr, main.Get());                       \
    return hr;                                                              \
  })
// Runs call, a method of its interface, on the main work package.
#define KS_ON_MAIN_WORK_PACKAGE(call) KS_ON_MAIN_WORK_PACKAGE_RUN(main->call)

HRESULT CKSDocumentRepository::get_CurrentWorkPackage(IDispatch** workPackage) {
  return Error().Guard([&] {
    if (!workPackage) return Error().Raise(E_INVALIDARG);
    *workPackage = nullptr;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IKSContext> current;
    HRESULT hr = Section()->get_Context(&current);
    if (SUCCEEDED(hr) && !current) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, Section());
    VARIANT_BOOL user = VARIANT_FALSE;
    if (FAILED(hr = current->get_IsUserMode(&user))) return Error().TakeOver(hr, current.Get());
    if (user) {
      ComPtr<IKSContext> parent;
      if (FAILED(hr = current->get_ParentContext(&parent))) return Error().TakeOver(hr, current.Get());
      current = parent;
    }
    ComPtr<IKSContext> parent;
    hr = current->get_ParentContext(&parent);
    if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {  // the main area
      Error().ClearErrorInfo();
      return S_OK;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, current.Get());
    ComPtr<IKSWorkPackage4> made;
    if (FAILED(hr = edm::KsMakeWorkPackage(Module(), current.Get(), &made))) return Error().Raise(hr);
    *workPackage = made.Detach();
    return S_OK;
  });
}

HRESULT CKSDocumentRepository::get_CurrentWorkList(IDispatch** workList) {
  return Error().Guard([&] {
    if (!workList) return Error().Raise(E_INVALIDARG);
    *workList = nullptr;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IKSContext> current;
    HRESULT hr = Section()->get_Context(&current);
    if (SUCCEEDED(hr) && !current) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, Section());
    VARIANT_BOOL user = VARIANT_FALSE;
    if (FAILED(hr = current->get_IsUserMode(&user))) return Error().TakeOver(hr, current.Get());
    if (!user) return S_OK;
    ComPtr<IKSWorkList4> made;
    if (FAILED(hr = edm::KsMakeWorkList(Module(), current.Get(), &made))) return Error().Raise(hr);
    *workList = made.Detach();
    return S_OK;
  });
}

HRESULT CKSDocumentRepository::get_MainWorkPackages(IDispatch** workPackages) {
  KS_ON_MAIN_WORK_PACKAGE(get_SubWorkPackages(workPackages));
}
HRESULT CKSDocumentRepository::get_SubWorkPackages(IDispatch** workPackages) {
  KS_ON_MAIN_WORK_PACKAGE(get_SubWorkPackages(workPackages));
}
HRESULT CKSDocumentRepository::NewSubWorkPackage(IDispatch* workPackageTemplate, IDispatch** workPackage) {
  KS_ON_MAIN_WORK_PACKAGE(NewSubWorkPackage(workPackageTemplate, workPackage));
}
HRESULT CKSDocumentRepository::GetSubWorkPackage(BSTR reference, IDispatch** workPackage) {
  KS_ON_MAIN_WORK_PACKAGE(GetSubWorkPackage(reference, workPackage));
}
HRESULT CKSDocumentRepository::RemoveSubWorkPackage(IDispatch* workPackage) {
  KS_ON_MAIN_WORK_PACKAGE(RemoveSubWorkPackage(workPackage));
}
HRESULT CKSDocumentRepository::get_WorkLists(IDispatch** workLists) {
  KS_ON_MAIN_WORK_PACKAGE(get_WorkLists(workLists));
}
HRESULT CKSDocumentRepository::GetWorkList(BSTR reference, IDispatch** workList) {
  KS_ON_MAIN_WORK_PACKAGE(GetWorkList(reference, workList));
}

HRESULT CKSDocumentRepository::GetWorklistFromMainArea(IDispatch** workLists) {
  if (!workLists) return Error().Raise(E_POINTER);
  KS_ON_MAIN_WORK_PACKAGE(get_WorkLists(workLists));
}

// The ID text of a work package named by its ID text or, for a text that is no ID, by its internal name (the first
// object of that name). KSOM_E_CANNOTGETOBJECT when no object has the name.
HRESULT CKSDocumentRepository::WorkPackageIdText(BSTR text, BSTR* idText) {
  *idText = nullptr;
  GUID id{};
  if (SUCCEEDED(Section()->IdFromString(text, &id))) return Error().TakeOverFailure(Section()->IdToString(id, idText), Section());
  Error().ClearErrorInfo();
  ComPtr<IKSObjectQuery> all, named;
  HRESULT hr = Section()->CreateQuery(1, 1, &all);
  if (SUCCEEDED(hr) && !all) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  BStr path(u"CommonPropertySet._INTERNALNAME");
  BSTR paths[] = {path.Get()};
  ULONG equal[] = {1};
  VariantValue wanted(static_cast<const OLECHAR*>(text));
  VARIANT values[] = {wanted.Get()};
  if (FAILED(hr = all->SelectByPaths(0, 1, paths, equal, values, 1, 0, &named))) return Error().TakeOver(hr, all.Get());
  ComPtr<IKSTableViewROCollection> view;
  if (FAILED(hr = QueryTableView(named.Get(), nullptr, -1, 0, &view))) return hr;
  ComPtr<IKSTableView2> rows;
  if (FAILED(hr = Error().Ask(view.Get(), IID_IKSTableView2, rows.ReleaseAndGetAddressOf()))) return hr;
  LONG count = 0;
  if (FAILED(hr = rows->get_RowCount(&count))) return Error().TakeOver(hr, rows.Get());
  if (count == 0) return Error().Raise(KSOM_E_CANNOTGETOBJECT);
  return Error().TakeOverFailure(rows->GetRowIdText(0, idText), rows.Get());
}

HRESULT CKSDocumentRepository::GetAnyWorkPackage(BSTR id, IDispatch** workPackage) {
  return Error().Guard([&] {
    if (!workPackage) return Error().Raise(E_INVALIDARG);
    *workPackage = nullptr;
    if (!id) return Error().Raise(E_INVALIDARG);
    ComPtr<IKSContext> root, found;
    HRESULT hr = GetRootContext(&root);
    if (FAILED(hr)) return hr;
    BStr idText;
    if (FAILED(hr = WorkPackageIdText(id, &idText))) return hr;
    if (FAILED(hr = root->GetContextByID(idText.Get(), &found))) return Error().TakeOver(hr, root.Get());
    ComPtr<IKSWorkPackage4> made;
    if (FAILED(hr = edm::KsMakeWorkPackage(Module(), found.Get(), &made))) return Error().Raise(hr);
    *workPackage = made.Detach();
    return S_OK;
  });
}

HRESULT CKSDocumentRepository::get_Baselines(IDispatch** baselines) {
  KS_ON_MAIN_WORK_PACKAGE(get_Baselines(baselines));
}
HRESULT CKSDocumentRepository::NewBaseline(IDispatch** baseline) { KS_ON_MAIN_WORK_PACKAGE(NewBaseline(baseline)); }
HRESULT CKSDocumentRepository::GetBaseline(BSTR name, IDispatch** baseline) {
  KS_ON_MAIN_WORK_PACKAGE(GetBaseline(name, baseline));
}

HRESULT CKSDocumentRepository::GetBaselineByMoment(DATE moment, IDispatch** baseline) {
  return Error().Guard([&] {
    if (!baseline) return Error().Raise(E_INVALIDARG);
    *baseline = nullptr;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IDispatch> list;
    HRESULT hr = get_Baselines(&list);
    if (SUCCEEDED(hr) && !list) hr = Error().Raise(E_UNEXPECTED);
    if (FAILED(hr)) return hr;
    ComPtr<IKSTableView> rows;
    ComPtr<IKSTableViewCollection> items;
    if (FAILED(hr = Error().Ask(list.Get(), IID_IKSTableView, rows.ReleaseAndGetAddressOf()))) return hr;
    if (FAILED(hr = Error().Ask(list.Get(), IID_IKSTableViewCollection, items.ReleaseAndGetAddressOf()))) return hr;
    LONG count = 0;
    if (FAILED(hr = rows->get_RowCount(&count))) return Error().TakeOver(hr, rows.Get());
    // The rows in the list's order: the first exact match wins, so of two baselines of one moment the lower row.
    for (LONG row = 0; row < count; ++row) {
      VariantValue cell;
      if (FAILED(hr = rows->GetValue(row, kBaselineMomentColumn, cell.Ptr()))) return Error().TakeOver(hr, rows.Get());
      if (cell.Get().vt != VT_DATE) return Error().Raise(E_UNEXPECTED);
      if (cell.Get().date != moment) continue;
      VariantValue index(static_cast<LONG>(row));
      VariantValue item;
      if (FAILED(hr = items->Item(index.Get(), item.Ptr()))) return Error().TakeOver(hr, items.Get());
      if (item.Get().vt != VT_DISPATCH || !item.Get().pdispVal) return Error().Raise(E_UNEXPECTED);
      return Error().Ask(item.Get().pdispVal, IID_IKSBaseline, reinterpret_cast<IKSBaseline**>(baseline));
    }
    return Error().Raise(KSEDM_E_NOBASELINEFOUND);
  });
}

// ---- The main work package's own operations

HRESULT CKSDocumentRepository::get_ID(BSTR* id) { KS_ON_MAIN_WORK_PACKAGE(get_ID(id)); }
HRESULT CKSDocumentRepository::get_Context(IDispatch** context) { KS_ON_MAIN_WORK_PACKAGE(get_Context(context)); }
HRESULT CKSDocumentRepository::get_State(IDispatch** state) { KS_ON_MAIN_WORK_PACKAGE(get_State(state)); }
HRESULT CKSDocumentRepository::ChangeState(IDispatch* transition, IDispatch** baseline, IDispatch** targetBaseline) {
  KS_ON_MAIN_WORK_PACKAGE(ChangeState(transition, baseline, targetBaseline));
}
HRESULT CKSDocumentRepository::ChangeStateEx(IDispatch* transition, IDispatch** baseline, IDispatch** targetBaseline,
                                             IDispatch** changedObjects) {
  KS_ON_MAIN_WORK_PACKAGE(ChangeStateEx(transition, baseline, targetBaseline, changedObjects));
}
HRESULT CKSDocumentRepository::get_Documents(IDispatch* columns, LONG flags, IDispatch** documents) {
  KS_ON_MAIN_WORK_PACKAGE(get_Documents(columns, flags, documents));
}
HRESULT CKSDocumentRepository::get_MaintainHistory(VARIANT_BOOL* maintain) {
  KS_ON_MAIN_WORK_PACKAGE(get_MaintainHistory(maintain));
}
HRESULT CKSDocumentRepository::put_MaintainHistory(VARIANT_BOOL maintain) {
  KS_ON_MAIN_WORK_PACKAGE(put_MaintainHistory(maintain));
}
HRESULT CKSDocumentRepository::get_RetainHistory(VARIANT_BOOL* retain) {
  KS_ON_MAIN_WORK_PACKAGE(get_RetainHistory(retain));
}
HRESULT CKSDocumentRepository::RemoveHistory(DATE before, SHORT keepBaselines) {
  KS_ON_MAIN_WORK_PACKAGE(RemoveHistory(before, keepBaselines ? VARIANT_TRUE : VARIANT_FALSE));
}
HRESULT CKSDocumentRepository::BeginDocumentRevision(IDispatch* document) {
  KS_ON_MAIN_WORK_PACKAGE(BeginDocumentRevision(document));
}
HRESULT CKSDocumentRepository::RevokeDocument(IDispatch* document, LONG option) {
  KS_ON_MAIN_WORK_PACKAGE(RevokeDocument(document, option));
}
HRESULT CKSDocumentRepository::SubmitDocument(IDispatch* document, LONG option) {
  KS_ON_MAIN_WORK_PACKAGE(SubmitDocument(document, option));
}
HRESULT CKSDocumentRepository::get_GUIData(VARIANT* data) { KS_ON_MAIN_WORK_PACKAGE(get_GUIData(data)); }
HRESULT CKSDocumentRepository::put_GUIData(VARIANT data) { KS_ON_MAIN_WORK_PACKAGE(put_GUIData(data)); }
HRESULT CKSDocumentRepository::get_SecurityData(VARIANT* data) { KS_ON_MAIN_WORK_PACKAGE(get_SecurityData(data)); }
HRESULT CKSDocumentRepository::put_SecurityData(VARIANT data) { KS_ON_MAIN_WORK_PACKAGE(put_SecurityData(data)); }
HRESULT CKSDocumentRepository::get_AccessRights(LONG* rights) { KS_ON_MAIN_WORK_PACKAGE(get_AccessRights(rights)); }
HRESULT CKSDocumentRepository::get_ParentWorkPackage(IDispatch** parent) {
  KS_ON_MAIN_WORK_PACKAGE(get_ParentWorkPackage(parent));
}
HRESULT CKSDocumentRepository::get_ColumnPropertyDefCollection(IDispatch** collection) {
  KS_ON_MAIN_WORK_PACKAGE(get_ColumnPropertyDefCollection(collection));
}
// The selections are the main work package's.
HRESULT CKSDocumentRepository::get_Selections(IDispatch** selections) {
  KS_ON_MAIN_WORK_PACKAGE(get_Selections(selections));
}
HRESULT CKSDocumentRepository::NewSelection(IDispatch** selection) {
  KS_ON_MAIN_WORK_PACKAGE(NewSelection(selection));
}
HRESULT CKSDocumentRepository::GetSelection(BSTR name, IDispatch** selection) {
  KS_ON_MAIN_WORK_PACKAGE(GetSelection(name, selection));
}
HRESULT CKSDocumentRepository::MakeSelection(IDispatch* collection, IDispatch** selection) {
  KS_ON_MAIN_WORK_PACKAGE(MakeSelection(collection, selection));
}
HRESULT CKSDocumentRepository::get_TemplateSettings(IDispatch** settings) {
  KS_ON_MAIN_WORK_PACKAGE(get_TemplateSettings(settings));
}
HRESULT CKSDocumentRepository::get_Path(BSTR* path) { KS_ON_MAIN_WORK_PACKAGE(get_Path(path)); }
HRESULT CKSDocumentRepository::get_Template(IDispatch** workPackageTemplate) {
  KS_ON_MAIN_WORK_PACKAGE(get_Template(workPackageTemplate));
}
HRESULT CKSDocumentRepository::get_OnImportDocument(LONG* onImport) {
  KS_ON_MAIN_WORK_PACKAGE_RUN(edm::KsWorkPackageOnImportDocument(main.Get(), onImport));
}
// The rule is checked against the vault's own switch (the root work area's), which put_WorkIsolationMode sets.
HRESULT CKSDocumentRepository::put_OnImportDocument(LONG onImport) {
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  VARIANT_BOOL isolated = VARIANT_FALSE;
  if (HRESULT hr = get_WorkIsolationMode(&isolated); FAILED(hr)) return hr;
  KS_ON_MAIN_WORK_PACKAGE_RUN(edm::KsPutWorkPackageOnImportDocumentUnder(main.Get(), isolated, onImport));
}

HRESULT CKSDocumentRepository::get_Repository(IDispatch** repository) {
  if (!repository) return Error().Raise(E_INVALIDARG);
  *repository = static_cast<IKSDocumentRepository31*>(this);
  AddRef();
  return S_OK;
}

// ---- Work isolation of the main area: the root context's own switch.

HRESULT CKSDocumentRepository::get_IsWorkIsolationMode(VARIANT_BOOL* isolated) {
  return Error().Guard([&] {
    // The out pointer is the context's to check (E_INVALIDARG).
    if (isolated) *isolated = VARIANT_FALSE;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IKSContext> current;
    HRESULT hr = Section()->get_Context(&current);
    if (SUCCEEDED(hr) && !current) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, Section());
    ComPtr<IKSContext2> modes;
    if (FAILED(hr = Error().Ask(current.Get(), IID_IKSContext2, modes.ReleaseAndGetAddressOf()))) return hr;
    return Error().TakeOverFailure(modes->get_WorkIsolationMode(isolated), modes.Get());
  });
}

HRESULT CKSDocumentRepository::get_WorkIsolationMode(VARIANT_BOOL* isolated) {
  return Error().Guard([&] {
    if (!isolated) return Error().Raise(E_INVALIDARG);
    *isolated = VARIANT_FALSE;
    ComPtr<IKSContext> root;
    HRESULT hr = GetRootContext(&root);
    if (FAILED(hr)) return hr;
    ComPtr<IKSContext2> modes;
    if (FAILED(hr = Error().Ask(root.Get(), IID_IKSContext2, modes.ReleaseAndGetAddressOf()))) return hr;
    return Error().TakeOverFailure(modes->get_WorkIsolationMode(isolated), modes.Get());
  });
}

HRESULT CKSDocumentRepository::put_WorkIsolationMode(VARIANT_BOOL isolated) {
  return Error().Guard([&] {
    ComPtr<IKSContext> root;
    HRESULT hr = GetRootContext(&root);
    if (FAILED(hr)) return hr;
    ComPtr<IKSContext3> modes;
    if (FAILED(hr = Error().Ask(root.Get(), IID_IKSContext3, modes.ReleaseAndGetAddressOf()))) return hr;
    return Error().TakeOverFailure(modes->put_WorkIsolationMode(isolated ? VARIANT_TRUE : VARIANT_FALSE), modes.Get());
  });
}
