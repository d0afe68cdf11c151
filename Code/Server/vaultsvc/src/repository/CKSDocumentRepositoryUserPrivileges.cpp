// A user's privileges on an object of the vault as a table: one row for the object and, when the vault governs
// documents per type, one row per document type; a column per privilege group holding the group's code and the
// bits of the group's privileges that the object layer grants the user.
#include "repository/CKSDocumentRepository.h"

#include "privileges/KsPrivilegeCatalogue.h"
#include "KsPrivilegeCheckMode.h"
#include "edm/KsTableViews.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsEnvironment.h>

#include <array>
#include <vector>

namespace {

constexpr LONG kRowColumns = edm::kKsPrivilegeGroupCount + 1;
using PrivilegeRow = std::array<VariantValue, kRowColumns>;

// The first values of the document types' rows; E_UNEXPECTED for rows of another form.
HRESULT DocumentTypeValues(const VARIANT& rows, std::vector<VariantValue>* values) {
  if (rows.vt == VT_EMPTY) return S_OK;
  if (rows.vt != (VT_ARRAY | VT_VARIANT) || !rows.parray) return E_UNEXPECTED;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(rows.parray, 1, &lower);
  SafeArrayGetUBound(rows.parray, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    VariantValue row;
    if (FAILED(SafeArrayGetElement(rows.parray, &i, row.Ptr()))) return E_UNEXPECTED;
    if (row.Type() != (VT_ARRAY | VT_VARIANT) || !row.Get().parray) return E_UNEXPECTED;
    LONG first = 0, last = -1;
    SafeArrayGetLBound(row.Get().parray, 1, &first);
    SafeArrayGetUBound(row.Get().parray, 1, &last);
    if (last - first + 1 < 4) return E_UNEXPECTED;
    VariantValue value, third;
    LONG at = first + 2;
    if (FAILED(SafeArrayGetElement(row.Get().parray, &first, value.Ptr())) ||
        FAILED(SafeArrayGetElement(row.Get().parray, &at, third.Ptr())) || value.Type() != VT_BSTR ||
        third.Type() != VT_BSTR) {
      return E_UNEXPECTED;
    }
    values->push_back(std::move(value));
  }
  return S_OK;
}

}  // namespace

HRESULT CKSDocumentRepository::FillPrivilegeRow(IInternalKSObject* object, bool typeSecurity, LONG rowMode,
                                                BSTR user, const VARIANT* typeValue, const VARIANT& scope,
                                                PrivilegeRow* row) {
  for (VariantValue& value : *row) value.Clear();
  if (typeValue) {
    (*row)[0] = VariantValue(*typeValue);
  } else {
    (*row)[0].Ptr()->vt = VT_NULL;
  }
  const bool scopeGiven = scope.vt != VT_EMPTY && scope.vt != VT_NULL;
  for (LONG group = 0; group < edm::kKsPrivilegeGroupCount; ++group) {
    const uint32_t code = edm::KsPrivilegeGroupCode(group);
    uint32_t granted = code;
    for (LONG index = 0; index < edm::kKsPrivilegeEntriesPerGroup; ++index) {
      if (edm::KsPrivilegeCatalogueEntryIsEmpty(group, index)) break;
      const LONG mode = repository::KsPrivilegeRowMode(edm::KsPrivilegeCatalogueKind(group, index), code, rowMode,
                                                       typeSecurity, scopeGiven);
      if (mode == repository::kKsPrivilegeNotAsked) continue;
      BStr key;
      key.Attach(edm::KsPrivilegeCatalogueKey(group, index));
      if (!key.Get()) return Error().Raise(E_OUTOFMEMORY);
      VariantValue checkScope(scope);
      VARIANT_BOOL held = VARIANT_FALSE;
      const HRESULT hr = object->CheckPrivilegeInContext(key.Get(), user, nullptr, checkScope.Get(), mode, &held);
      if (FAILED(hr)) return Error().TakeOver(hr, object);
      if (held) granted |= edm::KsPrivilegeBit(index);
    }
    (*row)[group + 1] = VariantValue(static_cast<LONG>(granted));
  }
  return S_OK;
}

HRESULT CKSDocumentRepository::GetUserPrivileges(BSTR user, VARIANT object, LONG flags, IDispatch** privileges) {
  return Error().Guard([&] {
    if (!privileges) return Error().Raise(E_POINTER);
    *privileges = nullptr;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    constexpr LONG kObjectChoice = 0x0F;
    if (!(flags & kObjectChoice)) return Error().Raise(E_INVALIDARG);
    ComPtr<IInternalKSObject> target;
    HRESULT hr = ResolvePrivilegeObject(flags, object, &target);
    if (FAILED(hr)) return hr;
    ComPtr<IKSTableViewROCollection> view;
    if (FAILED(hr = edm::KsGetTableViewCollection(this, Section(), &view))) return hr;
    ComPtr<IKSTableViewWrite> writer;
    if (FAILED(hr = Error().Ask(view.Get(), IID_IKSTableViewWrite, &writer))) return hr;
    bool typeSecurity = false;
    if (FAILED(hr = UsesDocumentTypeSecurity(&typeSecurity))) return hr;
    std::vector<VariantValue> types;
    if ((flags & repository::kKsPrivilegeDocumentTypeRows) && typeSecurity) {
      if (FAILED(hr = DocumentTypeRows(&types))) return hr;
    }
    LONG rowMode = (flags & repository::kKsPrivilegeOnGivenObject) ? repository::kKsRowDocument : 0;
    VariantValue scope;
    // A folder asked as a folder is scoped by its folder type, or by itself when it has none.
    ComPtr<IKSObject> folderType;
    if (flags & repository::kKsPrivilegeFolderType) {
      bool folder = false;
      if (FAILED(hr = IsFolderObject(target.Get(), &folder))) return hr;
      if (folder) {
        if (FAILED(hr = FolderTypeObject(target.Get(), &folderType))) return hr;
        rowMode |= repository::kKsRowFolder | (folderType ? repository::kKsRowFolderType : 0);
        scope = ObjectScope(folderType ? static_cast<IUnknown*>(folderType.Get()) : target.Get());
      }
    }
    if (FAILED(hr = writer->AppendRows(static_cast<LONG>(types.size()) + 1, 1, kRowColumns))) {
      return Error().TakeOver(hr, writer.Get());
    }
    PrivilegeRow row;
    const GUID noId{};
    auto write = [&](LONG at) {
      std::array<VARIANT, kRowColumns> values;
      for (LONG i = 0; i < kRowColumns; ++i) values[i] = row[i].Get();
      const HRESULT written = writer->SetRows(at, 1, 1, &noId, kRowColumns, values.data());
      return FAILED(written) ? Error().TakeOver(written, writer.Get()) : S_OK;
    };
    if (FAILED(hr = FillPrivilegeRow(target.Get(), typeSecurity, rowMode, user, nullptr, scope.Get(), &row))) return hr;
    if (FAILED(hr = write(0))) return hr;
    rowMode |= repository::kKsRowTypeRow;
    for (size_t i = 0; i < types.size(); ++i) {
      if (FAILED(hr = FillPrivilegeRow(target.Get(), true, rowMode, user, &types[i].Get(), types[i].Get(), &row))) {
        return hr;
      }
      if (FAILED(hr = write(static_cast<LONG>(i) + 1))) return hr;
    }
    return Error().Ask(view.Get(), IID_IKSTableView, privileges);
  });
}

// The first values of the rows of the environment's document types.
HRESULT CKSDocumentRepository::DocumentTypeRows(std::vector<VariantValue>* types) {
  ComPtr<IDispatch> environment, list;
  HRESULT hr = get_Environment(&environment);
  if (FAILED(hr)) return hr;
  ComPtr<IKSEDMEnvironment> typed;
  if (FAILED(hr = Error().Ask(environment.Get(), IID_IKSEDMEnvironment, &typed))) return hr;
  if (FAILED(hr = typed->get_DocumentTypes(&list))) return Error().TakeOver(hr, typed.Get());
  ComPtr<IKSTableView> rows;
  if (FAILED(hr = Error().Ask(list.Get(), IID_IKSTableView, &rows))) return hr;
  VariantValue all;
  if (FAILED(hr = rows->GetRows(0, -1, all.Ptr()))) return Error().TakeOver(hr, rows.Get());
  return FAILED(hr = DocumentTypeValues(all.Get(), types)) ? Error().Raise(hr) : S_OK;
}
