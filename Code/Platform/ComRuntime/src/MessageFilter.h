// The calling STA thread's message filter (CoRegisterMessageFilter), as the call path sees it.
#pragma once

#include <Base/Types.h>

struct IMessageFilter;

// The thread's filter, no reference added (valid until the thread registers another or its STA ends); null
// when it has none.
IMessageFilter* CvThreadMessageFilter();
// Releases the thread's filter (its STA ends).
void CvDropMessageFilter();
