// The question a layout asks a control about its own resize behaviour, sent to the control as an event of one
// type registered once per process. A control that answers fills the answer and calls Answer(); a control that
// does not know the event leaves it unanswered and the layout decides by the control's class and style.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <QEvent>
#include <QRect>

// What the layout knows about one control's resizing.
struct CcResizeProperties {
  bool askClipping = true;
  bool askRefresh = true;
  bool likesClipping = false;
  bool needsRefresh = false;
};

// The answer to kQueryRefresh: needsRefresh is true before the control is asked.
struct CcResizeRefreshQuery {
  bool needsRefresh = true;
  QRect oldRect;
  QRect newRect;
};

class CV_EXPORT CcResizeSupportEvent : public QEvent {
 public:
  static constexpr WPARAM kQueryProperties = 101;  // answer: CcResizeProperties
  static constexpr WPARAM kQueryClipping = 102;    // answer: bool, likes clipping
  static constexpr WPARAM kQueryRefresh = 103;     // answer: CcResizeRefreshQuery

  CcResizeSupportEvent(WPARAM question, void* answer);
  static QEvent::Type EventType();

  WPARAM Question() const { return question_; }
  void* AnswerData() const { return answer_; }
  void Answer() { answered_ = true; }
  bool Answered() const { return answered_; }

 private:
  WPARAM question_;
  void* answer_;
  bool answered_ = false;
};
