// Person lists of the configurable workflows: the one text form ("*"-framed for two or more names), joining sorted
// without duplicates, removing a name, splitting back into the client's VARIANT forms, and the check of a persons
// argument, which refuses names that would read back as several persons.
#include "CKSError.h"
#include "workflow/KsToDoPersons.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace edm;

VariantValue Array(std::vector<const char16_t*> names) {
  VariantValue value;
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(names.size()));
  for (LONG i = 0; i < static_cast<LONG>(names.size()); ++i) {
    BStr text(names[static_cast<size_t>(i)]);
    SafeArrayPutElement(array, &i, text.Get());
  }
  value.Ptr()->vt = VT_ARRAY | VT_BSTR;
  value.Ptr()->parray = array;
  return value;
}

std::u16string Joined(const VARIANT& persons, HRESULT* hr) {
  BStr text;
  *hr = KsJoinToDoPersons(nullptr, &persons, &text);
  return text.Get() ? std::u16string(text.View()) : u"<null>";
}

// The names a VARIANT of the client's forms holds, joined with ",".
std::u16string Names(const VARIANT& value) {
  if (value.vt == VT_EMPTY) return u"<empty>";
  if (value.vt == VT_BSTR) return value.bstrVal;
  std::u16string joined;
  LONG lower = -1, upper = -1;
  SafeArrayGetLBound(value.parray, 1, &lower);
  SafeArrayGetUBound(value.parray, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    BSTR name = nullptr;
    SafeArrayGetElement(value.parray, &i, &name);
    joined += (i ? u"," : u"") + std::u16string(name);
    SysFreeString(name);
  }
  return joined;
}

TEST(ToDoPersons, JoiningSortsWithoutRegardToCaseAndKeepsEachNameOnce) {
  HRESULT hr = E_FAIL;
  EXPECT_EQ(u"*User_A*user_b*", Joined(Array({u"user_b", u"User_A", u"USER_B"}).Get(), &hr));
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(u"alice", Joined(Array({u"alice"}).Get(), &hr));
  EXPECT_EQ(u"alice", Joined(VariantValue(u"alice").Get(), &hr));
  EXPECT_EQ(u"", Joined(Array({}).Get(), &hr));
  EXPECT_EQ(S_OK, hr);
}

TEST(ToDoPersons, RemovingKeepsTheOrderAndTheFormOfWhatRemains) {
  struct Case {
    const char16_t* list;
    const char16_t* name;
    const char16_t* expected;
  } cases[] = {
      {u"*user_a*user_b*", u"USER_A", u"user_b"},
      {u"alice", u"Alice", u""},
      {u"*b*a*", u"carol", u"*b*a*"},  // stored order kept
      {u"*a*", u"carol", u"a"},        // a framed single name comes out bare
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list, c.list + std::char_traits<char16_t>::length(c.list)));
    BSTR list = SysAllocString(c.list);
    EXPECT_EQ(S_OK, KsRemoveToDoPerson(nullptr, c.name, &list));
    EXPECT_EQ(std::u16string(c.expected), std::u16string(list));
    SysFreeString(list);
  }
  EXPECT_EQ(E_INVALIDARG, KsRemoveToDoPerson(nullptr, nullptr, nullptr));
}

TEST(ToDoPersons, SplittingGivesTheClientsForms) {
  struct Case {
    const char16_t* text;
    VARTYPE type;
    const char16_t* names;
  } cases[] = {
      {u"", VT_EMPTY, u"<empty>"},
      {u"alice", VT_BSTR, u"alice"},
      {u"*alice*", VT_BSTR, u"alice"},
      {u"*alice*bob*", VT_ARRAY | VT_BSTR, u"alice,bob"},
  };
  for (const Case& c : cases) {
    VariantValue value;
    ASSERT_EQ(S_OK, KsSplitToDoPersons(nullptr, c.text, value.Ptr()));
    EXPECT_EQ(c.type, value.Type());
    EXPECT_EQ(std::u16string(c.names), Names(value.Get()));
  }
}

TEST(ToDoPersons, ThePersonsCheckRefusesWhatIsNoListOfNames) {
  VariantValue variants;
  variants.Ptr()->vt = VT_ARRAY | VT_VARIANT;
  variants.Ptr()->parray = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  struct Case {
    const char* what;
    VariantValue persons;
    bool allowArray;
    HRESULT expected;
  } cases[] = {
      {"one name", VariantValue(u"alice"), false, S_OK},
      {"several, allowed", Array({u"alice", u"bob"}), true, S_OK},
      {"several, only the first counts", Array({u"alice", u""}), false, S_OK},
      {"a number", VariantValue(LONG{7}), true, E_INVALIDARG},
      {"an empty name among several", Array({u"alice", u""}), true, E_INVALIDARG},
      {"no name at all", Array({}), true, E_INVALIDARG},
      {"an empty name", VariantValue(u""), false, E_INVALIDARG},
      // A name holding the separator would read back as two persons.
      {"two persons in one name", VariantValue(u"alice*bob"), false, E_INVALIDARG},
      {"two persons in one element", Array({u"carol", u"alice*bob"}), true, E_INVALIDARG},
      {"a control character", VariantValue(u"ali\nce"), false, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, KsCheckToDoPersonVariant(nullptr, &c.persons.Get(), c.allowArray));
  }
  EXPECT_EQ(E_INVALIDARG, KsCheckToDoPersonVariant(nullptr, &variants.Get(), true));
  // Joining refuses such a name as well: it never reaches a stored list.
  BStr text;
  EXPECT_EQ(E_INVALIDARG, KsJoinToDoPersons(nullptr, &VariantValue(u"alice*bob").Get(), &text));
  BStr first;
  EXPECT_EQ(S_OK, KsGetFirstToDoPerson(nullptr, &Array({u"bob", u"alice"}).Get(), &first));
  EXPECT_EQ(u"bob", std::u16string(first.View()));
}

}  // namespace
