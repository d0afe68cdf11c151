// The class objects of the field-path classes (definition, level, branch, name part) in one apartment of the
// vault server: the object layer hands a stored field-path object out as the model class its meta class names, by
// class ID, in the apartment of the section.
#pragma once

#include <Base/Types.h>

#include <vector>

namespace edm {

// Registers the class objects in the calling thread's apartment; the cookies of those registered are appended to
// cookies. A class whose registration fails is left out.
void KsRegisterFieldPathClasses(std::vector<DWORD>& cookies);

}  // namespace edm
