// The pieces a document filter's property filters become when a query is built from them: conditions of an
// object-layer query (a property, an operator code, a value) and terms of a content-index request. Values always
// travel as VARIANTs next to the path and the operator, never inside a path or any other query text, so no value
// can change what a query does.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/VariantValue.h>

#include <string>

namespace edm {

// One property filter as the builder reads it.
struct KsFilterInput {
  // Without a property definition the filter compares lookup values (the names of the vault's complex lookup
  // value items); the three texts are then empty.
  bool hasDefinition = false;
  std::u16string definitionId;  // the definition's object ID text ("X" and 32 hexadecimal digits)
  std::u16string setName;       // the property set's internal name
  std::u16string propertyName;  // the property's internal name
  LONG type = 0;                // the definition's data type code
  LONG op = 0;                  // the filter's operator code, passed on unchanged
  VariantValue value;           // the filter's value as stored (text, or null)
};

// One condition of the object-layer query, in the order of the filter's collection.
struct KsFilterCondition {
  bool lookup = false;  // a lookup-value condition (no property definition)
  std::u16string definitionId;
  std::u16string setName;
  std::u16string propertyName;
  LONG op = 0;
  VariantValue value;  // typed as the property, VT_NULL for "no value", or a text holding placeholders
};

// The four term lists of a content-index request.
enum class KsContentTermList { DocumentContent, MemoFields, TextAndMemoFields, TextAndAllContent };

struct KsContentTerm {
  KsContentTermList list = KsContentTermList::DocumentContent;
  std::u16string text;
  bool marked = false;  // the filter's operator was 11: the index server reads the term specially
};

}  // namespace edm
