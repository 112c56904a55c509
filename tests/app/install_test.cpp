// `make install-built` into a staging directory (what `make install` does after building): the program runs
// from there and names itself in its messages as it was typed, its manual page formats without a warning,
// `man tamarind` finds it, and the page names every command, option and report that the --help texts name.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/command.h"

namespace {

namespace fs = std::filesystem;
using testing_support::run_command;

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tamarind-install-XXXXXX";
    stage_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(stage_, ec);
  }
  fs::path stage_;
};

bool have(const std::string& tool) { return run_command({"sh", "-c", "command -v " + tool}).status == 0; }

// The words of the --help texts that the page must hold: each command (`tamarind report`), each option and
// each report name.
std::set<std::string> help_words(const std::string& binary) {
  std::set<std::string> words;
  const std::string top = run_command({binary, "--help"}).out;
  const std::regex command_line(R"(\n  ([a-z]+) +\S)"), option(R"((--[a-z][a-z-]*|\s-o)\b)"),
      report(R"(\n  ([a-z][a-z-]+) {2,})");
  std::set<std::string> commands;
  for (std::sregex_iterator it(top.begin(), top.end(), command_line), end; it != end; ++it) commands.insert((*it)[1]);
  for (const std::string& c : commands) {
    words.insert("tamarind " + c);
    const std::string help = run_command({binary, c, "--help"}).out;
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) {
      std::string o = (*it)[1];
      words.insert(o.substr(o.find('-')));
    }
    if (c == "report")
      for (std::sregex_iterator it(help.find("reports:") + help.begin(), help.end(), report), end; it != end; ++it)
        words.insert((*it)[1]);
  }
  return words;
}

TEST_F(Install, TheProgramAndItsManualPageInstallUnderDestdir) {
  if (!have("make") || !have("install")) GTEST_SKIP() << "make is not installed";
  const fs::path binary = TAMARIND_BINARY;
  const auto r = run_command({"make", "-C", TAMARIND_SOURCE_DIR, "--no-print-directory", "install-built",
                              "BUILD=" + binary.parent_path().string(), "DESTDIR=" + stage_.string(),
                              "PREFIX=/usr"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const fs::path installed = stage_ / "usr/bin/tamarind", page = stage_ / "usr/share/man/man1/tamarind.1";
  ASSERT_TRUE(fs::exists(page));
  const auto version = run_command({installed.string(), "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tamarind ", 0), 0u) << version.out;

  // Its messages name it as it was typed: found on the PATH, or by its path.
  const std::string bin = installed.parent_path().string();
  struct Typed {
    std::vector<std::string> argv;
    std::string as;
  };
  for (const Typed& t : {Typed{{"env", "PATH=" + bin + ":/usr/bin:/bin", "tamarind"}, "tamarind"},
                         Typed{{installed.string()}, installed.string()}}) {
    std::vector<std::string> argv = t.argv;
    argv.insert(argv.end(), {"report", "nope"});
    const auto wrong = run_command(argv);
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err.rfind(t.as + " report: no report is called 'nope'", 0), 0u) << wrong.err;
    EXPECT_NE(wrong.err.find("\n" + t.as + " report --help shows how it is used\n"), std::string::npos) << wrong.err;
    argv = t.argv;
    argv.push_back("--bogus");
    EXPECT_EQ(run_command(argv).err, t.as + ": unknown argument '--bogus'\n" + t.as + " --help lists the commands and options\n");
  }

  if (!have("man")) GTEST_SKIP() << "man is not installed: the page is not formatted";
  const auto shown = run_command({"env", "LC_ALL=C", "MANWIDTH=200", "MAN_KEEP_FORMATTING=", "man", "--warnings",
                                  "-l", page.string()});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.err, "");  // groff found nothing to warn about
  for (const char* section : {"NAME", "SYNOPSIS", "COMMANDS", "FILES", "SETTINGS", "EXIT STATUS"})
    EXPECT_NE(shown.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
  for (const std::string& word : help_words(installed.string()))
    EXPECT_NE(shown.out.find(word), std::string::npos) << "the manual page does not name " << word;

  // `man tamarind` finds the page where it was installed.
  const auto found = run_command({"env", "MANPATH=" + (stage_ / "usr/share/man").string(), "man", "-w", "tamarind"});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(fs::path(found.out.substr(0, found.out.find('\n'))), page);
}

}  // namespace
