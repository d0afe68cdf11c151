// A temporary state root whose event log the diagnostics tests read back; debug output goes to stderr, never to
// the machine's syslog.
#pragma once

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <EventLog/EventLogReader.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

class DiagEventTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("CORVANA_DEBUG_OUTPUT", "1", 1); }
  void TearDown() override { unsetenv("CORVANA_DEBUG_OUTPUT"); }

  // The texts (the one insert) of the source's events, oldest first.
  static std::vector<std::string> EventTexts(const std::u16string& source) {
    CvEventFilter filter;
    filter.source = source;
    filter.newestFirst = false;
    std::vector<CvEventRecord> records;
    EXPECT_EQ(0u, CvReadEventLog(filter, &records));
    std::vector<std::string> texts;
    for (const CvEventRecord& record : records) {
      EXPECT_EQ(7u, record.eventId);
      EXPECT_EQ(1, record.type) << "error";
      texts.push_back(record.strings.size() == 1 ? WideToUtf8(record.strings[0]) : std::string());
    }
    return texts;
  }

  CvTempStateRoot root_;
};
