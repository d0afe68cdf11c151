#include "KeptErrorInfo.h"

#include <Com/StdInterfaces.h>

KeptErrorInfo::KeptErrorInfo() { GetErrorInfo(0, &kept_); }

KeptErrorInfo::~KeptErrorInfo() { SetErrorInfo(0, kept_.Get()); }
