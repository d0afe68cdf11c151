// The checks of work-area templates: the state machine's completeness (Validate) as a table of machines, and the
// template hierarchy (templates allowed in a state): no cycles, not below an end state, history settings that
// agree upward and downward, and a hierarchy made cyclic by other means that the checks still walk to an end.
#include "WorkTemplateTestModel.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace {

using WorkTemplateChecks = WorkTemplateModelTest;

struct StateSpec {
  const char16_t* name;
  LONG kind;  // 0: never set
};
struct TransitionSpec {
  const char16_t* name;
  const char16_t* source;  // null: none
  const char16_t* target;
};

TEST_F(WorkTemplateChecks, ValidateProvesTheStateMachineComplete) {
  const struct Case {
    const char* what;
    std::vector<StateSpec> states;
    std::vector<TransitionSpec> transitions;
    HRESULT expected;
    const char16_t* named = nullptr;  // the state or transition the message names
  } cases[] = {
      {"one initial state alone", {{u"S", kInitial}}, {}, S_OK},
      {"initial, intermediate, end", {{u"S", kInitial}, {u"W", kIntermediate}, {u"E", kEnd}},
       {{u"a", u"S", u"W"}, {u"b", u"W", u"E"}}, S_OK},
      {"an end state alone: the state checks come first", {{u"E", kEnd}}, {}, KSEDM_E_NOINCOMINGTRANSITIONFOUND,
       u"state 'E' should have at least one incoming"},
      {"no initial and no end state", {{u"A", kIntermediate}, {u"B", kIntermediate}},
       {{u"a", u"A", u"B"}, {u"b", u"B", u"A"}}, KSEDM_E_NOENDWORKPACKAGESTATEASSIGNED,
       u"No initial work area state assigned."},
      {"no initial state", {{u"W", kIntermediate}, {u"E", kEnd}}, {{u"a", u"W", u"E"}, {u"b", u"E", u"W"}},
       KSEDM_E_NOINITIALWORKPACKAGESTATEASSIGNED},
      {"an intermediate state left only towards itself",
       {{u"S", kInitial}, {u"W", kIntermediate}, {u"E", kEnd}},
       {{u"a", u"S", u"W"}, {u"loop", u"W", u"W"}, {u"b", u"S", u"E"}}, KSEDM_E_NOOUTGOINGTRANSITIONFOUND,
       u"state 'W' should have at least one outgoing"},
      {"a kind never set", {{u"S", kInitial}, {u"X", 0}}, {{u"a", u"S", u"X"}}, E_UNEXPECTED},
      {"states the initial state never reaches",
       {{u"S", kInitial}, {u"E", kEnd}, {u"X", kIntermediate}, {u"Y", kIntermediate}},
       {{u"a", u"S", u"E"}, {u"b", u"X", u"Y"}, {u"c", u"Y", u"X"}, {u"d", u"X", u"E"}},
       KSEDM_E_STATESAREUNREACHABLE},
      {"a branch that never reaches an end state",
       {{u"S", kInitial}, {u"A", kIntermediate}, {u"B", kIntermediate}, {u"C", kIntermediate}, {u"E", kEnd}},
       {{u"a", u"S", u"A"}, {u"b", u"A", u"E"}, {u"c", u"S", u"B"}, {u"d", u"B", u"C"}, {u"e", u"C", u"B"}},
       KSEDM_E_ENDSTATEISUNREACHABLE},
      {"a transition without target", {{u"S", kInitial}, {u"E", kEnd}},
       {{u"a", u"S", u"E"}, {u"Dangling", u"S", nullptr}}, KSEDM_E_NOTARGETSTATEASSIGNED,
       u"transition 'Dangling' does not have a work area target state"},
      {"a transition without source", {{u"S", kInitial}, {u"E", kEnd}},
       {{u"a", u"S", u"E"}, {u"Orphan", nullptr, u"E"}}, KSEDM_E_NOSOURCESTATEASSIGNED,
       u"transition 'Orphan' does not have a work area source state"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string name = u"T" + std::u16string(1, static_cast<char16_t>(u'a' + number++));
    ComPtr<IKSWorkPackageTemplate> workTemplate = NewTemplate(name.c_str());
    ASSERT_TRUE(workTemplate);
    std::map<std::u16string, ComPtr<IKSWorkPackageState>> states;
    for (const StateSpec& s : c.states) states[s.name] = State(workTemplate.Get(), s.name, s.kind);
    for (const TransitionSpec& t : c.transitions) {
      Transition(workTemplate.Get(), t.name, t.source ? states[t.source].Get() : nullptr,
                 t.target ? states[t.target].Get() : nullptr);
    }
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(c.expected, workTemplate->Validate());
    const std::u16string description = ErrorText();
    if (c.named) { EXPECT_NE(std::u16string::npos, description.find(c.named)) << WideToUtf8(description); }
    if (c.expected == KSEDM_E_NOENDWORKPACKAGESTATEASSIGNED) {
      // Both missing: the end state's failure with the initial state's message kept after it.
      EXPECT_NE(std::u16string::npos, description.find(u" ; ")) << WideToUtf8(description);
    }
  }
}

class WorkTemplateHierarchy : public WorkTemplateModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkTemplateModelTest::SetUp());
    a_ = NewTemplate(u"A");
    b_ = NewTemplate(u"B");
    c_ = NewTemplate(u"C");
    ASSERT_TRUE(a_ && b_ && c_);
    stateA_ = State(a_.Get(), u"InA", kIntermediate);
    stateB_ = State(b_.Get(), u"InB", kIntermediate);
    endA_ = State(a_.Get(), u"EndA", kEnd);
  }
  void TearDown() override {
    stateA_.Reset();
    stateB_.Reset();
    endA_.Reset();
    a_.Reset();
    b_.Reset();
    c_.Reset();
    WorkTemplateModelTest::TearDown();
  }
  // Adds allowed to the allowed templates of state, as a client does. The collection refuses with its own code and
  // the state's reason in the description: the state's HRESULT is given back when its message is there.
  static HRESULT Allow(IKSWorkPackageState* state, IKSWorkPackageTemplate* allowed) {
    SetErrorInfo(0, nullptr);
    const HRESULT hr = Add(state, allowed);
    if (hr != KSOM_E_ADDINGNOTALLOWED) return hr;
    const std::u16string description = ErrorText();
    for (auto [cause, text] : {std::pair{KSEDM_E_CIRCULAR_REFERENCE, u"No circular references allowed"},
                               std::pair{KSEDM_E_NOTALLOWEDONENDSTATE, u"Not allowed on end state."},
                               std::pair{KSEDM_E_INCOMPATIBLEWITHPARENTWPT,
                                         u"Incompatible with parent work package type."}}) {
      if (description.find(text) != std::u16string::npos) return cause;
    }
    return hr;
  }
  static HRESULT Add(IKSWorkPackageState* state, IKSWorkPackageTemplate* allowed) {
    ComPtr<IDispatch> templates;
    HRESULT hr = state->get_AllowedTemplates(&templates);
    if (FAILED(hr)) return hr;
    VariantValue item;
    item.Ptr()->vt = VT_DISPATCH;
    hr = allowed->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&item.Ptr()->pdispVal));
    if (FAILED(hr)) return hr;
    VariantValue none;
    return As<IKSTableViewCollection>(templates.Get(), IID_IKSTableViewCollection)
        ->Add(item.Get(), none.Get(), none.Get(), none.Get());
  }
  static LONG AllowedCount(IKSWorkPackageState* state) {
    ComPtr<IDispatch> templates;
    EXPECT_EQ(S_OK, state->get_AllowedTemplates(&templates)) << Text();
    return CountOf(templates.Get());
  }

  ComPtr<IKSWorkPackageTemplate> a_, b_, c_;
  ComPtr<IKSWorkPackageState> stateA_, stateB_, endA_;
};

TEST_F(WorkTemplateHierarchy, NoCyclesAndNothingBelowAnEndState) {
  ASSERT_EQ(S_OK, Allow(stateA_.Get(), b_.Get())) << Text();  // B below A
  const struct {
    const char* what;
    IKSWorkPackageState* state;
    IKSWorkPackageTemplate* allowed;
    HRESULT expected;
    const char16_t* named = nullptr;  // the state or transition the message names
  } cases[] = {
      {"a template in its own state", stateA_.Get(), a_.Get(), KSEDM_E_CIRCULAR_REFERENCE},
      {"a template below the template it is above", stateB_.Get(), a_.Get(), KSEDM_E_CIRCULAR_REFERENCE},
      {"any template below an end state", endA_.Get(), c_.Get(), KSEDM_E_NOTALLOWEDONENDSTATE},
      {"an unrelated template", stateB_.Get(), c_.Get(), S_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LONG before = AllowedCount(c.state);
    EXPECT_EQ(c.expected, Allow(c.state, c.allowed));
    EXPECT_EQ(before + (SUCCEEDED(c.expected) ? 1 : 0), AllowedCount(c.state));
  }
}

TEST_F(WorkTemplateHierarchy, HistorySettingsAgreeAlongTheHierarchy) {
  // A template that keeps history only below templates that keep it.
  ASSERT_EQ(S_OK, b_->put_MaintainHistory(VARIANT_TRUE)) << Text();
  EXPECT_EQ(KSEDM_E_INCOMPATIBLEWITHPARENTWPT, Allow(stateA_.Get(), b_.Get()));
  ASSERT_EQ(S_OK, a_->put_MaintainHistory(VARIANT_TRUE)) << Text();
  ASSERT_EQ(S_OK, Allow(stateA_.Get(), b_.Get())) << Text();  // A above B, both keep history
  ASSERT_EQ(S_OK, Allow(stateB_.Get(), c_.Get())) << Text();  // C below B keeps none
  // Downward: A cannot stop while B (below it) keeps history; upward: C cannot start unless all above keep it.
  EXPECT_EQ(KSEDM_E_INCOMPATIBLEWITHSUBWPT, a_->put_MaintainHistory(VARIANT_FALSE));
  EXPECT_EQ(S_OK, c_->put_MaintainHistory(VARIANT_TRUE)) << Text();
  ASSERT_EQ(S_OK, c_->put_MaintainHistory(VARIANT_FALSE)) << Text();
  ASSERT_EQ(S_OK, b_->put_MaintainHistory(VARIANT_FALSE)) << Text();
  // B above C no longer keeps history (the walk passes B and reaches A, which does): C may not start keeping it.
  EXPECT_EQ(KSEDM_E_INCOMPATIBLEWITHPARENTWPT, c_->put_MaintainHistory(VARIANT_TRUE));
  EXPECT_EQ(S_OK, a_->put_MaintainHistory(VARIANT_FALSE)) << Text();
}

// A hierarchy linked into a cycle without the checks (as another program may have stored it): the checks that walk
// it still end.
TEST_F(WorkTemplateHierarchy, ACycleStoredByOtherMeansDoesNotHangTheChecks) {
  ASSERT_EQ(S_OK, Allow(stateA_.Get(), b_.Get())) << Text();
  ASSERT_EQ(S_OK, PersistentOf(stateB_.Get())->AddRelation(nullptr, PersistentOf(a_.Get()).Get(),
                                                          kKsLinkStateSubTemplates, 0))
      << Text();
  // The templates above A are B and A itself; neither is C.
  EXPECT_EQ(S_OK, Allow(stateA_.Get(), c_.Get())) << Text();
  // Upward from A the walk meets B, which keeps no history; downward nothing keeps it.
  EXPECT_EQ(KSEDM_E_INCOMPATIBLEWITHPARENTWPT, a_->put_MaintainHistory(VARIANT_TRUE));
  EXPECT_EQ(S_OK, a_->put_MaintainHistory(VARIANT_FALSE)) << Text();
}

}  // namespace
