#include "KsPropertyArrays.h"

#include "CKSError.h"
#include "KsPropertyPath.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

namespace {

// Columns of a table view of property definitions.
constexpr LONG kNameColumn = 0;
constexpr LONG kTypeColumn = 2;
constexpr LONG kEffectivityColumn = 4;
// Property types without an order (binary values), refused as sort column.
constexpr LONG kFirstBinaryType = 10;
constexpr LONG kLastBinaryType = 12;
constexpr LONG kTextType = 1;

// Raises and takes over on the caller's error object when there is one; the HRESULT is returned either way.
class Reporter {
 public:
  explicit Reporter(CKSError* error) : error_(error) {}
  HRESULT Raise(HRESULT hr) { return error_ ? error_->Raise(hr) : hr; }
  HRESULT TakeOver(HRESULT hr, IUnknown* callee) { return error_ ? error_->TakeOver(hr, callee) : hr; }
  HRESULT Check(HRESULT hr, IUnknown* callee) { return FAILED(hr) ? TakeOver(hr, callee) : hr; }
  void ClearNoInterface() {
    if (error_) error_->ClearErrorInfo();
  }
  CKSError* Error() { return error_; }

 private:
  CKSError* error_;
};

// One of the five shapes: a table view of definitions, one definition, or an automation collection.
struct Shape {
  ComPtr<IKSTableView> view;
  ComPtr<DKSPropertyDef2> single;
  ComPtr<IKSCollection> keyed;
  ComPtr<IDispatch> collection;
  DISPID itemId = 0;
  LONG count = 0;
};

// Asks for iid; E_NOINTERFACE is "not this shape" (S_FALSE, error information cleared).
template <class T>
HRESULT AskShape(Reporter& report, IUnknown* object, REFIID iid, ComPtr<T>& out) {
  const HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(&out));
  if (hr == E_NOINTERFACE) {
    report.ClearNoInterface();
    return S_FALSE;
  }
  return report.Check(hr, object);
}

HRESULT ViewOf(Reporter& report, IUnknown* object, Shape& shape) {
  return report.Check(object->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&shape.view)), object);
}

HRESULT CollectionCount(Reporter& report, Shape& shape) {
  LPOLESTR names[2] = {const_cast<LPOLESTR>(u"Count"), const_cast<LPOLESTR>(u"Item")};
  DISPID countId = 0;
  IDispatch* collection = shape.collection.Get();
  HRESULT hr = collection->GetIDsOfNames(IID_NULL, &names[0], 1, 1024, &countId);
  if (SUCCEEDED(hr)) hr = collection->GetIDsOfNames(IID_NULL, &names[1], 1, 1024, &shape.itemId);
  if (FAILED(hr)) return report.TakeOver(hr, collection);
  DISPPARAMS none{};
  VariantValue count;
  hr = collection->Invoke(countId, IID_NULL, 1024, DISPATCH_METHOD, &none, count.Ptr(), nullptr, nullptr);
  if (FAILED(hr)) return report.TakeOver(hr, collection);
  if (count.Type() != VT_I4) return report.Raise(E_UNEXPECTED);
  shape.count = count.Get().lVal;
  return S_OK;
}

HRESULT FindShape(Reporter& report, IUnknown* argument, Shape& shape) {
  HRESULT hr = AskShape(report, argument, IID_IKSTableView, shape.view);
  if (hr != S_FALSE) {
    return FAILED(hr) ? hr : report.Check(shape.view->get_RowCount(&shape.count), shape.view.Get());
  }
  ComPtr<IKSPropertySet> set;
  hr = AskShape(report, argument, IID_IKSPropertySet, set);
  if (FAILED(hr)) return hr;
  if (hr == S_OK) {
    ComPtr<IDispatch> definitions;
    hr = report.Check(set->get_PropertyDefs(&definitions), set.Get());
    if (SUCCEEDED(hr)) hr = ViewOf(report, definitions.Get(), shape);
    return FAILED(hr) ? hr : report.Check(shape.view->get_RowCount(&shape.count), shape.view.Get());
  }
  hr = AskShape(report, argument, IID_DKSPropertyDef2, shape.single);
  if (hr != S_FALSE) {
    shape.count = 1;
    return hr;
  }
  ComPtr<IKSPropertyDefContainer> container;
  hr = AskShape(report, argument, IID_IKSPropertyDefContainer, container);
  if (FAILED(hr)) return hr;
  if (hr == S_OK) {
    ComPtr<IUnknown> definitions;
    hr = report.Check(container->GetDefinitionsView(&definitions), container.Get());
    if (SUCCEEDED(hr)) hr = ViewOf(report, definitions.Get(), shape);
    return FAILED(hr) ? hr : report.Check(shape.view->get_RowCount(&shape.count), shape.view.Get());
  }
  // The object layer's own keyed collection (what a list of definition ID texts becomes) is read through its
  // interface: its Count is a property and its Item takes a key, so the late-bound calls by index do not reach it.
  hr = AskShape(report, argument, IID_IKSCollection, shape.keyed);
  if (FAILED(hr)) return hr;
  if (hr == S_OK) return report.Check(shape.keyed->get_Count(&shape.count), shape.keyed.Get());
  hr = report.Check(argument->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&shape.collection)), argument);
  return FAILED(hr) ? hr : CollectionCount(report, shape);
}

// A cell that must hold a value of type vt (texts not null).
HRESULT Cell(Reporter& report, IKSTableView* view, LONG row, LONG column, VARTYPE vt, VariantValue& value) {
  HRESULT hr = view->GetValue(row, column, value.Ptr());
  if (FAILED(hr)) return report.TakeOver(hr, view);
  if (value.Type() != vt || (vt == VT_BSTR && !value.Get().bstrVal)) return report.Raise(E_UNEXPECTED);
  return S_OK;
}

// The element's values, gathered before they go to the arrays.
struct Element {
  BStr path;
  ComPtr<DKSPropertyDef2> object;
  LONG effectivity = 0;
  LONG location = 0;
  LONG type = kTextType;
};

HRESULT DefinitionOfRow(Reporter& report, IKSSection* section, BSTR rowId, ComPtr<DKSPropertyDef2>& definition) {
  if (!section) return report.Raise(E_UNEXPECTED);
  GUID id{};
  HRESULT hr = report.Check(section->IdFromString(rowId, &id), section);
  ComPtr<IKSObject> object;
  if (SUCCEEDED(hr)) hr = report.Check(section->OpenObject(id, &object), section);
  ComPtr<IInternalKSObject2> internal;
  if (SUCCEEDED(hr)) {
    hr = report.Check(object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal)),
                      object.Get());
  }
  ComPtr<IDispatch> typed;
  if (SUCCEEDED(hr)) hr = report.Check(internal->GetTypedObject(&typed), internal.Get());
  if (SUCCEEDED(hr)) {
    hr = report.Check(typed->QueryInterface(IID_DKSPropertyDef2, reinterpret_cast<void**>(&definition)), typed.Get());
  }
  return hr;
}

HRESULT ReadRow(Reporter& report, IKSSection* section, IKSTableView* view, LONG row, unsigned wants,
                Element& element) {
  VariantValue name, setName, type;
  HRESULT hr = Cell(report, view, row, kNameColumn, VT_BSTR, name);
  BStr rowId;
  if (SUCCEEDED(hr)) hr = report.Check(view->GetRowIdText(row, &rowId), view);
  LONG columns = 0;
  if (SUCCEEDED(hr)) hr = report.Check(view->get_ColumnCount(&columns), view);
  if (SUCCEEDED(hr)) hr = Cell(report, view, row, columns - 1, VT_BSTR, setName);
  if (SUCCEEDED(hr) && (wants & KsPropertyArrays::kObjects)) {
    hr = DefinitionOfRow(report, section, rowId, element.object);
  }
  if (FAILED(hr)) return hr;
  CKSError fallback;
  hr = KsBuildPropertyPath(report.Error() ? *report.Error() : fallback, setName.Get().bstrVal, name.Get().bstrVal,
                           &element.path);
  if (SUCCEEDED(hr) && (wants & KsPropertyArrays::kEffectivity)) {
    VariantValue effectivity;
    hr = Cell(report, view, row, kEffectivityColumn, VT_I4, effectivity);
    if (SUCCEEDED(hr)) element.effectivity = effectivity.Get().lVal;
  }
  if (SUCCEEDED(hr) && (wants & KsPropertyArrays::kLocation) && element.object) {
    hr = report.Check(element.object->get_PropertyLocation(&element.location), element.object.Get());
  }
  if (SUCCEEDED(hr)) hr = Cell(report, view, row, kTypeColumn, VT_I4, type);
  if (SUCCEEDED(hr)) element.type = type.Get().lVal;
  return hr;
}

HRESULT ReadDefinition(Reporter& report, DKSPropertyDef2* definition, unsigned wants, Element& element) {
  BStr name, setName;
  ComPtr<IKSPropertySet> set;
  HRESULT hr = report.Check(definition->get_InternalName(&name), definition);
  if (SUCCEEDED(hr)) hr = report.Check(definition->get_PropertySet(&set), definition);
  if (SUCCEEDED(hr) && set) hr = report.Check(set->get_InternalName(&setName), set.Get());
  if (FAILED(hr)) return hr;
  CKSError fallback;
  hr = KsBuildPropertyPath(report.Error() ? *report.Error() : fallback, setName.Get(), name.Get(), &element.path);
  if (SUCCEEDED(hr) && (wants & KsPropertyArrays::kObjects)) element.object = definition;
  if (SUCCEEDED(hr) && (wants & KsPropertyArrays::kEffectivity)) {
    hr = report.Check(definition->get_EffectivityTypes(&element.effectivity), definition);
  }
  if (SUCCEEDED(hr) && (wants & KsPropertyArrays::kLocation)) {
    hr = report.Check(definition->get_PropertyLocation(&element.location), definition);
  }
  if (SUCCEEDED(hr)) hr = report.Check(definition->get_Type(&element.type), definition);
  return hr;
}

// An item of an automation collection: a definition, a null object, or a value taken as a ready path.
HRESULT ReadItem(Reporter& report, VariantValue& item, unsigned wants, Element& element) {
  const VARTYPE type = item.Type() & ~VT_BYREF;
  if (type == VT_DISPATCH) {
    IDispatch* object = (item.Type() & VT_BYREF) ? (item.Get().ppdispVal ? *item.Get().ppdispVal : nullptr)
                                                  : item.Get().pdispVal;
    if (!object) return S_OK;  // a null element: no path, type 1
    ComPtr<DKSPropertyDef2> definition;
    const HRESULT hr =
        report.Check(object->QueryInterface(IID_DKSPropertyDef2, reinterpret_cast<void**>(&definition)), object);
    return FAILED(hr) ? hr : ReadDefinition(report, definition.Get(), wants, element);
  }
  const HRESULT hr = VariantChangeType(item.Ptr(), item.Ptr(), 0, VT_BSTR);
  if (FAILED(hr)) return report.Raise(hr);
  element.path.Attach(item.Get().bstrVal ? SysAllocString(item.Get().bstrVal) : nullptr);
  return S_OK;
}

// The element at index of the object layer's keyed collection. An array of definition ID texts becomes such a
// collection of the opened objects, which stand for their definitions only through their typed wrappers.
HRESULT KeyedItem(Reporter& report, IKSCollection* keyed, LONG index, VariantValue& item) {
  ComPtr<IDispatch> object;
  HRESULT hr = report.Check(keyed->get_ItemByIndex(index, &object), keyed);
  if (FAILED(hr)) return hr;
  ComPtr<DKSPropertyDef2> definition;
  ComPtr<IInternalKSObject2> internal;
  if (object && FAILED(object->QueryInterface(IID_DKSPropertyDef2, reinterpret_cast<void**>(&definition))) &&
      SUCCEEDED(object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal)))) {
    ComPtr<IDispatch> typed;
    if (FAILED(hr = report.Check(internal->GetTypedObject(&typed), internal.Get()))) return hr;
    object = typed;
  }
  item.Ptr()->vt = VT_DISPATCH;
  item.Ptr()->pdispVal = object.Detach();
  return S_OK;
}

HRESULT ReadElement(Reporter& report, IKSSection* section, Shape& shape, LONG index, unsigned wants,
                    Element& element) {
  if (shape.view) return ReadRow(report, section, shape.view.Get(), index, wants, element);
  if (shape.single) return ReadDefinition(report, shape.single.Get(), wants, element);
  if (shape.keyed) {
    VariantValue item;
    const HRESULT hr = KeyedItem(report, shape.keyed.Get(), index, item);
    return FAILED(hr) ? hr : ReadItem(report, item, wants, element);
  }
  VariantValue position(index);
  DISPPARAMS args{position.Ptr(), nullptr, 1, 0};
  VariantValue item;
  const HRESULT hr = shape.collection->Invoke(shape.itemId, IID_NULL, 1024, DISPATCH_METHOD, &args, item.Ptr(),
                                              nullptr, nullptr);
  if (FAILED(hr)) return report.TakeOver(hr, shape.collection.Get());
  return ReadItem(report, item, wants, element);
}

void Append(KsPropertyArrays& out, unsigned wants, Element& element) {
  out.paths.push_back(std::move(element.path));
  if (wants & KsPropertyArrays::kObjects) out.objects.push_back(element.object);
  if (wants & KsPropertyArrays::kEffectivity) out.effectivity.push_back(element.effectivity);
  if (wants & KsPropertyArrays::kLocation) out.location.push_back(element.location);
  if (wants & KsPropertyArrays::kTypes) out.types.push_back(element.type);
}

}  // namespace

BSTR* KsPropertyArrays::PathArray() {
  raw_.clear();
  for (BStr& path : paths) raw_.push_back(path.Get());
  return raw_.empty() ? nullptr : raw_.data();
}

HRESULT KsCollectionToObjectArrays(CKSError* error, IUnknown* section, IUnknown* collection, unsigned wants,
                                   LONG sortColumn, KsPropertyArrays& out) {
  out = KsPropertyArrays{};
  Reporter report(error);
  if (!collection) return report.Raise(E_INVALIDARG);
  ComPtr<IKSSection> sectionFace;
  if (section && FAILED(section->QueryInterface(IID_IKSSection, reinterpret_cast<void**>(&sectionFace)))) {
    return report.Raise(E_INVALIDARG);
  }
  Shape shape;
  HRESULT hr = FindShape(report, collection, shape);
  if (FAILED(hr)) return hr;
  if (sortColumn >= 0 && sortColumn >= shape.count) return report.Raise(E_INVALIDARG);
  KsPropertyArrays built;
  for (LONG i = 0; i < shape.count; ++i) {
    Element element;
    hr = ReadElement(report, sectionFace.Get(), shape, i, wants, element);
    if (FAILED(hr)) return hr;
    if (i == sortColumn && element.type >= kFirstBinaryType && element.type <= kLastBinaryType) {
      return report.Raise(DISP_E_BADVARTYPE);
    }
    Append(built, wants, element);
  }
  out = std::move(built);
  return S_OK;
}
