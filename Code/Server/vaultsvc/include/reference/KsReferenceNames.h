// Names and numbers shared by the document reference classes: string ids of the reference type's property set
// and properties, the kinds a reference type can have, and the reference object's fixed texts.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

namespace edm {

// String ids (the program's string table).
inline constexpr UINT kIdsDocRefTypePropertySet = 3301;  // "KSDocRefTypePropertySet"
inline constexpr UINT kIdsSetByHand = 3303;              // "_PET2_LOCAL_SETBYHAND"
inline constexpr UINT kIdsDocRefTypeBaseName = 3305;     // "DocRefType"
inline constexpr UINT kIdsDocRefTypeDisplayBase = 3306;  // "Document Reference Type"
inline constexpr UINT kIdsCopyWithParent = 3309;         // "_PET2_LOCAL_COPYWITHPARENT"
inline constexpr UINT kIdsIsPart = 3311;                 // "_PET2_LOCAL_ISPART"
inline constexpr UINT kIdsTypeOfDocRefType = 3313;       // "_PET2_LOCAL_TYPEOFDOCREFTYPE"
inline constexpr UINT kIdsDocRefTypeOptions = 3315;      // "_PET2_LOCAL_DOCREFTYPEOPTIONS"
inline constexpr UINT kIdsDocRefCategory = 8106;         // "Document References"

// Kinds of reference types (one bit each).
inline constexpr LONG kDocRefKindPart = 1;
inline constexpr LONG kDocRefKindSingleIncoming = 2;
inline constexpr LONG kDocRefKindBillOfMaterial = 4;
inline constexpr LONG kDocRefKindReplacedBy = 8;
inline constexpr LONG kDocRefKindDerivedTo = 16;
inline constexpr LONG kDocRefKindDerivedFrom = 32;
inline constexpr LONG kDocRefKindReplacementFor = 64;
inline constexpr LONG kDocRefKindMasterProjectCopy = 128;
// The highest kind bit a kind mask selects.
inline constexpr LONG kDocRefKindLast = 256;

// Property paths read on reference types and reference objects.
inline constexpr OLECHAR kDocRefTypeKindPath[] = u"KSDocRefTypePropertySet._TYPEOFDOCREFTYPE";
inline constexpr OLECHAR kDocRefTypeIsPartPath[] = u"KSDocRefTypePropertySet._ISPART";
inline constexpr OLECHAR kExternalDestinationPath[] = u"KSDocRefPropertySet._EXTERNALDESTINATIONREFERENCE";
inline constexpr OLECHAR kExternalSourcePath[] = u"KSDocRefPropertySet._EXTERNALSOURCEREFERENCE";
// The internal name of every reference object.
inline constexpr OLECHAR kDocRefInternalName[] = u"DocRef";

}  // namespace edm
