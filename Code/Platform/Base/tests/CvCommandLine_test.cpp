// A stored command line is split into program and arguments as a shell splits it: every form the registrations
// write (and stored roots hold) gives the words the shell gave, checked against /bin/sh itself; anything the shell
// would act on beyond quoting is refused and said.
#include <Base/CvCommandLine.h>
#include <Base/Errors.h>
#include <Base/Utf.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// What /bin/sh gives a program for the arguments text (as "exec <command line>" in a shell gave it).
Words ShellWords(const std::string& text) {
  FILE* pipe = popen(("exec printf '%s\\0' " + text).c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[256];
  for (size_t read; (read = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, read);
  pclose(pipe);
  Words words;
  for (size_t at = 0, end; (end = out.find('\0', at)) != std::string::npos; at = end + 1) {
    words.push_back(out.substr(at, end - at));
  }
  return words;
}

Words Split(const std::string& text, DWORD* error, std::string* refusal) {
  Words words{"poison"};
  *error = CvCommandLine::Split(Utf8ToWide(text), &words, refusal);
  return words;
}

TEST(CvCommandLine, TheFormsRegistrationsWriteSplitAsTheShellSplitsThem) {
  const struct {
    const char* text;
    Words words;
  } cases[] = {
      // The vault server's service, with and without its data store (its classes' LocalServer32 is the first form);
      // its earlier form in double quotes.
      {"'/opt/corvana dev/bin/vaultsvc'", {"/opt/corvana dev/bin/vaultsvc"}},
      {"'/opt/corvana dev/bin/vaultsvc' -datastore 'Main' -datafolder '/var/lib/corvana/Main Store'",
       {"/opt/corvana dev/bin/vaultsvc", "-datastore", "Main", "-datafolder", "/var/lib/corvana/Main Store"}},
      {"\"/opt/corvana dev/bin/vaultsvc\"", {"/opt/corvana dev/bin/vaultsvc"}},
      // The full-text index service; the task scheduler's service; the tests' services and plain command lines.
      {"'/opt/corvana dev/bin/ftindexsvc' -Service", {"/opt/corvana dev/bin/ftindexsvc", "-Service"}},
      {"\"/opt/corvana dev/bin/cvschedsvc\"", {"/opt/corvana dev/bin/cvschedsvc"}},
      {"/work/build/bin/cv_services_test_service normal", {"/work/build/bin/cv_services_test_service", "normal"}},
      {"/usr/bin/vaulty -x", {"/usr/bin/vaulty", "-x"}},
      // Single quotes keep every character a registration lets through; double quotes all but their escapes.
      {"'/srv/a$b;c|d&e>f<g*h?[i]~j#k(l)m`n\"o\\p/prog' -x", {"/srv/a$b;c|d&e>f<g*h?[i]~j#k(l)m`n\"o\\p/prog", "-x"}},
      {"\"/srv/a;b|c&d>e<f*g?[h]~i#j(k)l'm\\p\\\"q\\\\r\\$s\\`t/prog\"",
       {"/srv/a;b|c&d>e<f*g?[h]~i#j(k)l'm\\p\"q\\r$s`t/prog"}},
      // Backslashes outside quotes, empty words, pieces joined into one word, blanks of both kinds.
      {"/opt/my\\ dir/prog a\\;b \\~c \\#d \\$e", {"/opt/my dir/prog", "a;b", "~c", "#d", "$e"}},
      {"prog '' \"\" x", {"prog", "", "", "x"}},
      {"  \"pro\"'g'ram \t -a\"b c\"'d'  ", {"program", "-ab cd"}},
      {"prog a#b c~d =e {f} !g", {"prog", "a#b", "c~d", "=e", "{f}", "!g"}},
      {"prog \"one\\\ntwo\" 'three\nfour' five\\\nsix", {"prog", "onetwo", "three\nfour", "fivesix"}},
      {"prog a\\", {"prog", "a\\"}},
      {"'/opt/dépôt/prog' ä", {"/opt/dépôt/prog", "ä"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DWORD error = 0;
    std::string refusal;
    EXPECT_EQ(c.words, Split(c.text, &error, &refusal));
    EXPECT_EQ(ERROR_SUCCESS, error) << refusal;
    EXPECT_EQ(c.words, ShellWords(c.text));
  }
}

TEST(CvCommandLine, WhatOnlyAShellActsOnIsRefusedAndSaid) {
  const struct {
    const char* text;
    const char* said;
  } cases[] = {
      {"prog normal; touch X", "command separator"},
      {"prog & touch X", "command separator"},
      {"prog | touch X", "command separator"},
      {"prog || touch X", "command separator"},
      {"prog\ntouch X", "line break"},
      {"(prog)", "parenthesis"},
      {"prog > X", "redirection"},
      {"prog 2>&1", "redirection"},
      {"prog < /dev/null", "redirection"},
      {"prog $(touch X)", "substitution ('$' at character 6)"},
      {"prog $HOME", "variable"},
      {"prog `touch X`", "command substitution"},
      {"prog \"$(touch X)\"", "substitution"},
      {"prog \"a`touch X`\"", "command substitution"},
      {"prog *.conf", "pattern"},
      {"prog a?", "pattern"},
      {"prog [ab]", "pattern"},
      {"~/bin/prog", "home-folder"},
      {"prog #comment", "comment"},
      {"'prog", "unterminated single quote"},
      {"prog \"a", "unterminated double quote"},
      {"", "no program"},
      {" \t ", "no program"},
      {"'' arg", "no program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DWORD error = 0;
    std::string refusal;
    EXPECT_EQ(Words{}, Split(c.text, &error, &refusal));
    EXPECT_EQ(ERROR_BAD_EXE_FORMAT, error);
    EXPECT_NE(std::string::npos, refusal.find(c.said)) << refusal;
  }
}

}  // namespace
