// A query over an engine set as a table view asks it to fill itself, as the object query does with a property
// collection: the column definitions' names (column 0 the property, the last column its set) become the
// engine's column paths "<set>.<property>", and the engine query fills the view through its writer. Its
// active-enclosure form (the query a filtered fill uses) is another query given by the test, or none.
#pragma once

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Com/VariantValue.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomObjectQuery_NotImpl.h>
#include <objsrv/KsomTableView.h>

#include <functional>
#include <string>
#include <vector>

class DefinitionPathQuery : public CvObjectRoot, public DKSObjectQueryNotImpl, public IKSInternalObjectQueryNotImpl {
 public:
  CV_IUNKNOWN_METHODS
  const CvInterfaceEntry* GetInterfaceTable() const override {
    static const CvInterfaceEntry table[] = {CvEntry<DefinitionPathQuery, DKSObjectQuery>(),
                                             CvEntry<DefinitionPathQuery, IKSInternalObjectQuery>(),
                                             CvEntry<DefinitionPathQuery, IKSObjectQuery>(), CvEndEntry()};
    return table;
  }

  ComPtr<IKSEngineQuery> engine;
  ComPtr<IKSObjectQuery> enclosed;  // the active-enclosure form; null: the query has none (S_FALSE)
  // Optional: makes the writer the engine is handed from the view's own (a test's counting stand-in).
  std::function<ComPtr<IKSTableViewWrite>(IKSTableViewWrite* view)> wrapWriter;

  // A new query over engine; *face holds the creation reference, the result points into it.
  static DefinitionPathQuery* Make(IKSEngineQuery* engine, ComPtr<DKSObjectQuery>& face) {
    auto* query = new DefinitionPathQuery();
    CvFinishCreation(query, IID_DKSObjectQuery, reinterpret_cast<void**>(face.ReleaseAndGetAddressOf()));
    query->engine = engine;
    return query;
  }

  HRESULT GetActiveEnclosureQuery(IKSObjectQuery** query) override {
    *query = nullptr;
    if (!enclosed) return S_FALSE;
    *query = enclosed.Get();
    (*query)->AddRef();
    return S_OK;
  }

  HRESULT FillTableView(IUnknown* tableView, IUnknown* properties, LONG sortColumn, VARIANT_BOOL sortFlag) override {
    std::vector<BStr> paths;
    HRESULT hr = properties ? Paths(properties, paths) : S_OK;
    ComPtr<IKSTableViewWrite> writer;
    if (SUCCEEDED(hr)) hr = tableView->QueryInterface(IID_IKSTableViewWrite, reinterpret_cast<void**>(&writer));
    if (FAILED(hr)) return hr;
    if (wrapWriter) writer = wrapWriter(writer.Get());
    std::vector<BSTR> raw;
    for (BStr& path : paths) raw.push_back(path.Get());
    return engine->FillTableView(static_cast<LONG>(raw.size()), raw.data(), 0, nullptr, writer.Get(), 0, 0, 0, 0,
                                 sortColumn, sortFlag ? 1 : 0, nullptr);
  }

 private:
  static HRESULT Paths(IUnknown* properties, std::vector<BStr>& paths) {
    ComPtr<IKSTableView> definitions;
    HRESULT hr = properties->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&definitions));
    LONG rows = 0, columns = 0;
    if (SUCCEEDED(hr)) hr = definitions->get_RowCount(&rows);
    if (SUCCEEDED(hr)) hr = definitions->get_ColumnCount(&columns);
    for (LONG k = 0; SUCCEEDED(hr) && k < rows; ++k) {
      VariantValue name, set;
      hr = definitions->GetValue(k, 0, name.Ptr());
      if (SUCCEEDED(hr)) hr = definitions->GetValue(k, columns - 1, set.Ptr());
      if (SUCCEEDED(hr)) paths.emplace_back(std::u16string(set.Get().bstrVal) + u"." + name.Get().bstrVal);
    }
    return hr;
  }
};
