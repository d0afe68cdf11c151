// The "Content Indexing" page of a vault: full-text indexing of the vault's documents and memos on or off, the
// indexer (Windows Search, or the Indexing Service fed by the text filter that a scheduled work item of this
// computer runs for the vault), and the time the text filter last ran, which Clear removes so that the next run
// reads every document. The two switches are data-store parameters of the vault server; the last run is the
// server's.
#pragma once

#include "ContentIndexingTask.h"
#include "KsPropertyPage.h"

#include <Com/ComPtr.h>
#include <Com/VariantValue.h>

#include <string>

struct DKSServer;

class ContentIndexingPage : public KsPropertyPage {
 public:
  static constexpr WORD kTemplateId = 980;
  // Its controls.
  static constexpr int kEnable = 1080, kTaskName = 1081, kClear = 1082, kWindowsSearch = 1117, kIndexingService = 1118,
                       kScanNote = 1119, kScheduleNote = 1120, kFilterNote = 1121, kSetSchedule = 1222, kTrigger = 1298,
                       kLastRun = 1299, kNoScheduler = 4119, kTaskNameLabel = 21100, kTriggerLabel = 21101,
                       kLastRunLabel = 21102;

  // Tests: the account of the work item is asked through prompt instead of the Task Account dialog (an empty
  // function shows the dialog again).
  static void SetAccountPrompt(ContentIndexingTask::AccountPrompt prompt);

  ContentIndexingPage(DialogTemplate dialogTemplate, const char16_t* computer, const char16_t* dataStore,
                      IDataObject* data, LONG_PTR handle, bool ownsHandle);

  // Reads the data store's indexing switches; false when they cannot be read.
  bool ReadSettings();

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  HRESULT SetActive() override;

  // Set Schedule: the work item prepared (its account asked), its first trigger chosen in the schedule dialog, its
  // parameters written and saved under the task name; a cancelled dialog saves nothing.
  void SetSchedule();

 protected:
  bool ApplyChanges() override;

 private:
  void Fill();
  void ShowLastRun();
  void ClearLastRun();
  void RefreshVisibility();
  void EnableTaskControls();
  // Probes for a work item and shows the scheduler note when there is none.
  void ProbeTask();
  bool Prepare(bool probe);
  // Shows the schedule dialog for the held item's first trigger; true when it was confirmed with OK.
  bool ChooseSchedule();
  bool Write();
  bool AskForIndexingService();
  DKSServer* Server();
  std::u16string Title();

  std::u16string dataStore_;
  VariantValue parameters_;
  bool indexing_ = false;
  bool windowsSearch_ = false;
  bool hasSwitch_ = false;
  ContentIndexingTask task_;
  ComPtr<DKSServer> server_;
};
