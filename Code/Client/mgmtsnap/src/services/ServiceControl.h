// Starting or stopping a service of a computer, and with it the services that depend on it, in the Service Control
// dialog: one service after another with the service's name and a progress bar while the service manager is
// waited for. Before a service whose dependents run is stopped, the user is asked whether they may be stopped too
// (first, in front of it). The services done are kept, most recent first, so that a restart can start them again
// in the opposite order. Close stops the waiting for the current service's new state and ends the run there
// (E_ABORT): the services after it are left as they are.
#pragma once

#include <Base/Types.h>

#include <string>
#include <vector>

class ProgressDialog;
class QWidget;

class ServiceControl {
 public:
  ServiceControl(const char16_t* computer, std::u16string service, bool start);

  static constexpr unsigned short kDialogTemplate = 802;

  // Runs the dialog over parent. The last start or stop's result; E_ABORT when the user kept the dependents
  // running. The services done go to done() whatever the result (no rollback of those before a failure).
  HRESULT Run(QWidget* parent);
  const std::vector<std::u16string>& done() const { return done_; }
  // The service the last step was about (the one that failed, after a failure).
  const std::u16string& current() const { return current_; }

 private:
  HRESULT Work(ProgressDialog& dialog);
  bool AskToStopDependents(QWidget* parent, const std::u16string& service, std::vector<std::u16string>* dependents);

  const char16_t* computer_;
  std::vector<std::u16string> pending_;
  bool start_;
  std::vector<std::u16string> done_;
  std::u16string current_;
};
