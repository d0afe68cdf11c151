// What a property page calls, on any thread, to tell its snap-in that it changed something: the console queues
// the notification to the console window's thread, where the snap-in's objects live, as
// Notify(null, MMCN_PROPERTY_CHANGE, scope item?, param) of the component data (scope items) or the component.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

// S_OK once queued; E_INVALIDARG for a null handle. The notification is dropped when the console has closed.
HRESULT MMCPropertyChangeNotify(LONG_PTR handle, LPARAM param);
// Frees the handle given to IExtendPropertySheet::CreatePropertyPages; the snap-in calls it once.
HRESULT MMCFreeNotifyHandle(LONG_PTR handle);

CV_END_EXPORTS
