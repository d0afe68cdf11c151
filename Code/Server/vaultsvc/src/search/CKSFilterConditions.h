// CKSFilterConditions: sorts the property filters of one document filter, in their collection's order, into the
// conditions of an object-layer query and the terms of a content-index request, and prepares the condition values.
//
// For each filter taken:
//   - a text value equal to "<no value>" (letter case ignored) is the null value;
//   - a property of the set "KSContentSearchPropertySet" is no condition but a content term: its value must be a
//     text or null (the empty term), its property name selects the term list, and a name outside the four lists
//     adds no term; every such filter counts as a content condition all the same;
//   - any other filter is kept as a condition; when it has a property definition its value (unless empty or null)
//     is converted to the property's type, except a text that starts and ends with "%" around at least one
//     character, or one holding a placeholder the object layer replaces ("%CURRENTUSER%" and its kin): those stay
//     text for the placeholders to be expanded later.
//
// Pure: no object layer, no section. Threads: one caller at a time.
#pragma once

#include "search/KsFilterCondition.h"

#include <vector>

namespace edm {

class CKSFilterConditions {
 public:
  // Takes one filter. E_INVALIDARG for a content term whose value is neither text nor null; DISP_E_BADVARTYPE for a
  // property type without values (outside 1-9 and 11); the conversion's failure (DISP_E_TYPEMISMATCH,
  // DISP_E_OVERFLOW ...) for a value that is not of the property's type. Nothing is kept on failure.
  HRESULT Add(KsFilterInput input);

  // The conditions, lookup conditions included, in collection order; their values may be changed in place
  // (placeholder expansion).
  std::vector<KsFilterCondition>& Conditions() { return conditions_; }
  const std::vector<KsFilterCondition>& Conditions() const { return conditions_; }
  const std::vector<KsContentTerm>& ContentTerms() const { return terms_; }
  // The number of filters of the content-search set, those that added no term included.
  size_t ContentConditionCount() const { return contentConditions_; }
  size_t LookupConditionCount() const;
  size_t PropertyConditionCount() const { return conditions_.size() - LookupConditionCount(); }

  // Whether value is the "<no value>" marker.
  static bool IsNoValueMarker(const VARIANT& value);
  // Whether a text value is left unconverted for placeholders to be expanded later.
  static bool KeepsTextForPlaceholders(const VARIANT& value);
  // *value converted in place to the type of property type code type. DISP_E_BADVARTYPE for a type without
  // values (outside 1-9 and 11); the conversion's failure otherwise.
  static HRESULT ConvertToPropertyType(LONG type, VARIANT* value);

 private:
  HRESULT AddContentTerm(const KsFilterInput& input);

  std::vector<KsFilterCondition> conditions_;
  std::vector<KsContentTerm> terms_;
  size_t contentConditions_ = 0;
};

}  // namespace edm
