// What a TASK_TRIGGER record means: whether it is well formed, when it next fires, and its English sentence.
// Pure functions of the record and the given time (this computer's local wall-clock time, to the minute).
#pragma once

#include <Base/Export.h>
#include <SchedulerCom/TaskScheduler.h>

#include <string>

CV_BEGIN_EXPORTS

// True when the record can be kept: its size is sizeof(TASK_TRIGGER), the begin (and, with
// TASK_TRIGGER_FLAG_HAS_END_DATE, the end) date is a real date, the start time a real time, and the type's
// fields are in range (intervals from 1, at least one day or month where the type needs one).
bool CvIsValidTrigger(const TASK_TRIGGER& trigger);

// The first time after `after` (strictly later) at which the trigger fires, into *next (seconds and
// milliseconds 0, day of week filled). False when it never fires again: disabled, an event trigger, past its
// end date or its single run, or an invalid record. Repetition (MinutesInterval within MinutesDuration) counts.
bool CvNextTriggerRun(const TASK_TRIGGER& trigger, const SYSTEMTIME& after, SYSTEMTIME* next);

// The trigger as a sentence, for example "At 14:05 every day, starting 3/1/2024" (24-hour time, month/day/year).
std::u16string CvTriggerString(const TASK_TRIGGER& trigger);

CV_END_EXPORTS
