// Icons of a module's resources. The resource compiler stores an icon's file as it is (an .ico with its sizes, or
// a PNG) under the icon type; the image of the size asked for is read from it.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <QIcon>

// Icon id of module (null: the program) at side x side pixels; a null icon when the module has none.
CV_EXPORT QIcon CcLoadIconResource(HMODULE module, WORD id, int side);
