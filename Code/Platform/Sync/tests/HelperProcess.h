// The sync test helper (helper/SyncTestHelper.cpp) as a second process: HelperProcess(command, name).
#pragma once

#include <TestSupport/HelperProcess.h>

class HelperProcess : public CvHelperProcess {
 public:
  HelperProcess(const char* command, const std::string& name) : CvHelperProcess(CV_SYNC_TEST_HELPER, {command, name}) {}
};
