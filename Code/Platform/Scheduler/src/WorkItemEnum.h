// The names of the work items as they were when the enumeration was made ("<name>.job").
#pragma once

#include <Com/ObjectRoot.h>
#include <SchedulerCom/TaskScheduler.h>

#include <atomic>
#include <string>
#include <vector>

class WorkItemEnum : public CvObjectRoot, public IEnumWorkItems {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  static HRESULT Make(std::vector<std::u16string> names, size_t position, IEnumWorkItems** out);

  // *rgpwszNames: a CoTaskMemAlloc array of CoTaskMemAlloc names (null when none fetched). S_FALSE when fewer
  // than celt were left.
  HRESULT Next(ULONG celt, LPWSTR** rgpwszNames, ULONG* pceltFetched) override;
  HRESULT Skip(ULONG celt) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumWorkItems** ppEnumWorkItems) override;

 private:
  std::vector<std::u16string> names_;
  std::atomic<size_t> position_{0};
};
