// The parsed form of an engine path expression: alternatives separated by ';', each a chain of steps joined by
// '.' that ends either on objects or on a property name. PathParser builds it; PathEvaluator runs it.
//
// Step meanings (the current objects are the set the previous step reached, nearest first):
//   ClassItem      "*class%"   the item's class item
//   Parents        "*X<L>%"    parents over link class L
//   Children       "%X<L>*"    children over link class L
//   PivotChildEnd  "&X<L>*"    from a link object of a class-L link to its child end; from a parent end to the
//                              link objects of its class-L child links
//   PivotParentEnd "&X<L>%"    from a link object to its parent end; from a child end to the link objects of
//                              its class-L parent links
// closure ('!'): zero or more repetitions of the step, the start included.
// filter ('?'): keep the current objects for which the step yields something and stay on them.
#pragma once

#include <Base/Guid.h>

#include <string>
#include <vector>

enum class PathMove : unsigned char { ClassItem, Parents, Children, PivotChildEnd, PivotParentEnd };

struct PathStep {
  PathMove move = PathMove::ClassItem;
  GUID role = GUID_NULL;  // the link class; GUID_NULL for ClassItem
  bool filter = false;
  bool closure = false;
};

struct PathAlternative {
  std::vector<PathStep> steps;
  std::u16string property;  // empty when the alternative ends on objects
};

struct PathExpression {
  std::vector<PathAlternative> alternatives;
};
