// KsPropertyArrays: a property collection argument turned into parallel arrays, one element per property: its
// engine path, and on request its property-definition object, effectivity number, location number and type.
//
// The argument may be given in five shapes, tried in this order (an E_NOINTERFACE answer clears the error
// information and moves on): an IKSTableView of property definitions; an IKSPropertySet (its definitions'
// table view); one DKSPropertyDef2; an IKSPropertyDefContainer (its table view); any automation collection
// with "Count" and "Item" (items read by late binding, index 0 first: property definitions, null objects or
// values taken as ready engine paths).
#pragma once

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>
#include <objsrv/KsomSchema.h>

#include <vector>

class CKSError;

struct KsPropertyArrays {
  // Which outputs besides the paths are wanted.
  enum Want : unsigned {
    kPaths = 0,
    kObjects = 1,
    kEffectivity = 2,
    kLocation = 4,
    kTypes = 8,
  };

  std::vector<BStr> paths;                        // null for a null element
  std::vector<ComPtr<DKSPropertyDef2>> objects;   // with kObjects: null for elements given as text
  std::vector<LONG> effectivity;                  // with kEffectivity
  std::vector<LONG> location;                     // with kLocation
  std::vector<LONG> types;                        // with kTypes: property type 1-12 (1 for text elements)

  size_t Count() const { return paths.size(); }
  // BSTR* view of the paths for the engine (valid while this object lives; null when empty).
  BSTR* PathArray();

 private:
  std::vector<BSTR> raw_;
};

// Fills out from collection (wants: KsPropertyArrays::Want bits). section (IKSSection face, may be null) opens the
// property definitions of table-view rows. sortColumn (-1: none) must be below the element count (else
// E_INVALIDARG) and may not name a binary property (types 10-12: DISP_E_BADVARTYPE). E_INVALIDARG for a null
// collection; E_UNEXPECTED for a table-view cell of the wrong type; failures of the collection, the view, the
// definitions and the section pass through. On failure out is left empty. Errors go to error (may be null).
HRESULT KsCollectionToObjectArrays(CKSError* error, IUnknown* section, IUnknown* collection, unsigned wants,
                                   LONG sortColumn, KsPropertyArrays& out);
