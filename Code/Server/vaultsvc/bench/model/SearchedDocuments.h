// The documents the search benchmarks look through, filled once into the benchmarks' vault, untimed: N documents
// in folders of 1,000 under a folder "Searched", made through the object layer with what the model writes for a
// document (an object of the document class, its display name "Drawing <n>" and internal name, filed under its
// folder, its file-system switch "is folder" false, the ten values of its "Plans" set), since making that many
// through the model would take the run's time. The values: Field0..Field6 unique per document ("value <i> of
// document <n>"); three navigation properties of ten values each, nested so that every path of values down the
// three levels holds N/1000 documents: Field7 "Area <n mod 10>", Field8 "Kind <n/10 mod 10>", Field9
// "Lot <n/100 mod 10>".
//
// Beside them, the two ways of asking for documents by their properties: the model's (a search query the
// repository hands out, with one property filter per condition, executed by the repository into a table view
// whose row IDs are read) and the engine's own (the section's query of all documents narrowed by the same
// "is folder" condition the model's base query uses and then by the same conditions on the same paths, whose
// IDs are read), and, for comparison only, the engine's query of the conditions alone.
#pragma once

#include "DocumentBenchVault.h"
#include "ModelBenchmarks.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsSearch.h>
#include <vaultsvc/KsTransient.h>
#include <vaultsvc/KsedmRepository.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

class SearchedDocuments {
 public:
  // One condition on a "Plans" property: its index, the engine's operator code and a text value.
  struct Condition {
    int field;
    ULONG op;
    std::u16string value;
  };
  static constexpr ULONG kEqual = 1;
  static constexpr ULONG kBeginsWith = 13;
  static constexpr int kPerFolder = 1000;

  static std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
  static std::u16string Value(int document, int field) {
    if (field == 7) return Wide("Area " + std::to_string(document % 10));
    if (field == 8) return Wide("Kind " + std::to_string(document / 10 % 10));
    if (field == 9) return Wide("Lot " + std::to_string(document / 100 % 10));
    return DocumentBenchVault::PropertyValue(document, field);
  }

  // The documents of the search benchmarks, filled on first use with `documents` documents into a new vault, so
  // that no other benchmark's documents are counted with them (later calls with another number are refused: the
  // vault holds one set). The searches' vault stays the shared one from then on.
  static SearchedDocuments& Of(int documents) {
    static SearchedDocuments searched(NewModelBenchVault(), documents);
    if (searched.documents_ != documents) throw std::runtime_error("the searched documents were filled already");
    searched.Reopen();
    return searched;
  }

  int Documents() const { return documents_; }

  // The model's answer: the number of rows of the table view the repository's execution of a search query with
  // these conditions gives, every row's ID read.
  long ByModel(const std::vector<Condition>& conditions) {
    ComPtr<IDispatch> made;
    DocumentBenchVault::Check(face_->NewSearchQuery(&made), "new search query");
    ComPtr<IKSSearchQuery> query = As<IKSSearchQuery>(made.Get(), IID_IKSSearchQuery);
    for (const Condition& condition : conditions) {
      ComPtr<IDispatch> filterFace;
      DocumentBenchVault::Check(query->NewPropertyFilter(nullptr, &filterFace), "new property filter");
      ComPtr<IKSPropertyFilter> filter = As<IKSPropertyFilter>(filterFace.Get(), IID_IKSPropertyFilter);
      DocumentBenchVault::Check(filter->putref_PropertyDef(defs_.at(condition.field).Get()), "filter property");
      DocumentBenchVault::Check(filter->put_Operator(static_cast<LONG>(condition.op)), "filter operator");
      DocumentBenchVault::Check(filter->put_Value(Text(condition.value).Get()), "filter value");
    }
    ComPtr<IDispatch> result;
    DocumentBenchVault::Check(face_->ExecuteQuery(query.Get(), nullptr, -1, nullptr, &result), "execute query");
    ComPtr<IKSTableView2> table = As<IKSTableView2>(result.Get(), IID_IKSTableView2);
    LONG rows = 0;
    DocumentBenchVault::Check(table->get_RowCount(&rows), "row count");
    GUID id{};
    for (LONG row = 0; row < rows; ++row) DocumentBenchVault::Check(table->GetRowId(row, &id), "row id");
    return rows;
  }

  // The engine's answer to the same conditions on the same paths: the number of IDs found, every one read. With
  // `alone`, the conditions are asked of all objects, without the documents' "is folder" condition first (not the
  // model's work: it shows what that base condition costs).
  long ByEngine(const std::vector<Condition>& conditions, bool alone = false) {
    ComPtr<IKSObjectQuery> all, documents, found;
    DocumentBenchVault::Check(vault_.Section()->CreateQuery(1, 0, &all), "query of all objects");
    if (alone) {
      documents = all;
    } else {
      BStr path(kIsFolderPath);
      BSTR paths[] = {path.Get()};
      ULONG operators[] = {kEqual};
      VariantValue notFolder(false);
      DocumentBenchVault::Check(all->SelectByPaths(0, 1, paths, operators, notFolder.Ptr(), 0, 1, &documents),
                                "documents");
    }
    std::vector<BStr> paths;
    std::vector<BSTR> pathPointers;
    std::vector<ULONG> operators;
    std::vector<VariantValue> values;
    std::vector<VARIANT> valueCopies;
    for (const Condition& condition : conditions) {
      paths.emplace_back((u"Plans." + DocumentBenchVault::PropertyName(condition.field)).c_str());
      operators.push_back(condition.op);
      values.push_back(Text(condition.value));
    }
    for (BStr& path : paths) pathPointers.push_back(path.Get());
    for (VariantValue& value : values) valueCopies.push_back(value.Get());
    DocumentBenchVault::Check(documents->SelectByPaths(0, static_cast<ULONG>(conditions.size()), pathPointers.data(),
                                                       operators.data(), valueCopies.data(), 0, 1, &found),
                              "select by paths");
    if (!found) return 0;
    ComPtr<IKSEngineQuery> engine;
    DocumentBenchVault::Check(found->get_EngineQuery(&engine), "engine query");
    ULONG count = 0;
    DocumentBenchVault::Check(engine->Count(&count), "count");
    GUID id{};
    for (ULONG i = 0; i < count; ++i) DocumentBenchVault::Check(engine->GetAt(i, &id), "id");
    return static_cast<long>(count);
  }

 private:
  static constexpr const char16_t* kIsFolderPath = u"KSFSObjectPropertySet._ISFOLDER";

  SearchedDocuments(DocumentBenchVault& vault, int documents) : vault_(vault), documents_(documents) { Fill(); }

  template <class T>
  static ComPtr<T> As(IUnknown* from, REFIID iid) {
    ComPtr<T> to;
    if (from) DocumentBenchVault::Check(from->QueryInterface(iid, reinterpret_cast<void**>(&to)), "interface");
    if (!to) throw std::runtime_error("no such interface");
    return to;
  }
  static VariantValue Text(const std::u16string& text) {
    VariantValue value;
    value.Ptr()->vt = VT_BSTR;
    value.Ptr()->bstrVal = SysAllocString(text.c_str());
    return value;
  }

  // The repository on the vault's current section, and the definitions the filters name.
  void Reopen() {
    face_.Reset();
    repository_.Reset();
    defs_.clear();
    repository_.Attach(new CKSDocumentRepository(nullptr));
    DocumentBenchVault::Check(repository_->InitializeSection(vault_.Section()), "repository");
    face_ = As<IKSDocumentRepository31>(static_cast<IKSDocumentRepository31*>(repository_.Get()),
                                        IID_IKSDocumentRepository31);
    ComPtr<IKSMetaStore> metaStore;
    DocumentBenchVault::Check(vault_.Section()->get_MetaStore(&metaStore), "meta store");
    ComPtr<IKSPropertySet> plans;
    DocumentBenchVault::Check(metaStore->GetPropertySet(BStr(u"Plans"), &plans), "property set");
    for (int i = 0; i < DocumentBenchVault::kProperties; ++i) {
      ComPtr<DKSPropertyDef2> def;
      DocumentBenchVault::Check(plans->GetPropertyDef(BStr(DocumentBenchVault::PropertyName(i).c_str()), &def),
                                "definition");
      defs_.push_back(def);
    }
  }

  void Fill() {
    ComPtr<IKSObject> top = vault_.NewFolderObject(u"Searched");
    GUID topId{};
    DocumentBenchVault::Check(top->GetID(&topId), "top folder id");
    for (int first = 0; first < documents_; first += kPerFolder) {
      ComPtr<IKSObject> folder = vault_.NewModelObject(u"KSFolder");
      DocumentBenchVault::Check(folder->PutDisplayName(BStr(Wide("Part " + std::to_string(first / kPerFolder)).c_str())),
                                "folder name");
      DocumentBenchVault::Check(top->AddRelation(nullptr, folder.Get(), kKsFolderContainmentLink, 1), "folder filing");
      SetValue(folder.Get(), kIsFolderPath, VariantValue(true));
      const int last = std::min(documents_, first + kPerFolder);
      for (int d = first; d < last; ++d) MakeDocument(folder.Get(), d);
      folder.Reset();
      top.Reset();
      vault_.Commit();
      vault_.Continue();
      DocumentBenchVault::Check(vault_.Section()->OpenObject(topId, &top), "top folder");
    }
  }

  void MakeDocument(IKSObject* folder, int d) {
    ComPtr<IKSObject> object;
    DocumentBenchVault::Check(vault_.Internal()->CreateObject(vault_.DocumentClass(), 1, &object), "create object");
    DocumentBenchVault::Check(object->PutDisplayName(BStr(Wide("Drawing " + std::to_string(d + 1)).c_str())), "name");
    DocumentBenchVault::Check(object->PutInternalName(BStr(Wide("Document " + std::to_string(d + 1)).c_str())),
                              "internal name");
    DocumentBenchVault::Check(folder->AddRelation(nullptr, object.Get(), kKsDocumentContainmentLink, 1), "filing");
    SetValue(object.Get(), kIsFolderPath, VariantValue(false));
    for (int i = 0; i < DocumentBenchVault::kProperties; ++i) {
      SetValue(object.Get(), (u"Plans." + DocumentBenchVault::PropertyName(i)).c_str(), Text(Value(d, i)));
    }
  }
  static void SetValue(IKSObject* object, const char16_t* path, const VariantValue& value) {
    ComPtr<IKSExtendedObject> extended = As<IKSExtendedObject>(object, IID_IKSExtendedObject);
    VariantValue copy = value;
    DocumentBenchVault::Check(extended->SetAttribute(1, 2, BStr(path), copy.Get()), "value");
  }

  DocumentBenchVault& vault_;
  int documents_;
  ComPtr<CKSDocumentRepository> repository_;
  ComPtr<IKSDocumentRepository31> face_;
  std::vector<ComPtr<DKSPropertyDef2>> defs_;
};
