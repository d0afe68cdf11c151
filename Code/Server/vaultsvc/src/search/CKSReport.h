// CKSReport: a stored definition of a tabular listing of documents over an object of class "KSReport" filed below
// the environment: the shared search query that supplies the rows (its default query), the column set, the sort
// column and the expressions and characters with which a client renders header, rows, footer and the output's
// name. The server keeps the expressions but never evaluates them; the repository executes the report. A report
// may hold document templates for its output.
//
// Every operation but GetClassID fails with KSEDM_E_REPORTNOTINITIALIZED while unbound. Threads: the object's
// apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsDocumentType.h>
#include <vaultsvc/KsSearch.h>

namespace edm {

class CKSReport final : public CKSEDMBase, public IKSReport, public IKSDocumentTemplateContainer {
 public:
  explicit CKSReport(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound report (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IUnknown** out);
  // A new report bound to newObject, named among owner's reports, with the default characters stored and its
  // column set made. Not linked below owner: the creator links it. A failure is copied into creator and returned.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                           const OLECHAR* name, IKSReport** out);

  // IKSReport
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_Name(BSTR* name) override;
  HRESULT put_Name(BSTR name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_SearchQuery(IKSGlobalSearchQuery** query) override;
  HRESULT put_SearchQuery(IDispatch* query) override;
  HRESULT get_CalculatedColumns(LONG* columns) override;
  HRESULT put_CalculatedColumns(LONG columns) override;
  HRESULT get_HeaderExpression(BSTR* expression) override;
  HRESULT put_HeaderExpression(BSTR expression) override;
  HRESULT get_RowExpression(BSTR* expression) override;
  HRESULT put_RowExpression(BSTR expression) override;
  HRESULT get_FooterExpression(BSTR* expression) override;
  HRESULT put_FooterExpression(BSTR expression) override;
  HRESULT get_NameExpression(BSTR* expression) override;
  HRESULT put_NameExpression(BSTR expression) override;
  HRESULT get_PropertyDefCollection(IDispatch** collection) override;
  HRESULT get_SeparatorChar(BSTR* separator) override;
  HRESULT put_SeparatorChar(BSTR separator) override;
  HRESULT get_QuoteChar(BSTR* quote) override;
  HRESULT put_QuoteChar(BSTR quote) override;
  HRESULT get_SortOn(LONG* column) override;
  HRESULT put_SortOn(LONG column) override;
  HRESULT get_Environment(IDispatch** environment) override;
  HRESULT GetColumnPaths(SAFEARRAY** paths, LONG* count) override;
  // IKSDocumentTemplateContainer
  HRESULT get_DocumentTemplates(IDispatch** templates) override;
  HRESULT NewDocumentTemplate(BSTR name, IDispatch** documentTemplate) override;
  HRESULT GetDocumentTemplate(BSTR id, IDispatch** documentTemplate) override;
  // IPersistKSObject: the class ID, bound or not.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSReport() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_REPORTNOTINITIALIZED); }
  // The binding check, then E_POINTER raised for a null out pointer; *out cleared.
  template <class T>
  HRESULT Start(T* out) {
    if (!Bound()) return NotBound();
    if (!out) return Error().Raise(E_POINTER);
    *out = T{};
    return S_OK;
  }
  HRESULT GetExpression(UINT nameId, BSTR* expression);
  HRESULT PutExpression(UINT nameId, BSTR expression);
  // A stored character, or fallback while it was never set; E_UNEXPECTED raised for a value that is no text.
  HRESULT GetCharacter(UINT nameId, const OLECHAR* fallback, BSTR* value);
  // A new column set holding the display name, linked below the report.
  HRESULT CreateColumnSet(IDispatch** collection);
  // The path of the column definition item (a row of the column set).
  HRESULT ColumnPath(const VARIANT& item, BSTR* path);
  // The path of the folder that holds the document.
  HRESULT FolderColumnPath(BSTR* path);
};

}  // namespace edm
