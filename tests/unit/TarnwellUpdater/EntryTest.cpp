/*
 * Checks the decisions the updater takes from its surroundings: the front end from the display and
 * terminal, the run mode and the help or version text from the first parameter, and the service
 * address from the environment. Further tests cover the class chain of exceptions and the version
 * in the manual page. The tables are run against plain functions, with a trace naming the failing
 * row. The address test changes the environment of the whole process and removes its variable
 * again once the values are read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TarnwellUpdater/FrontEnd.h"
#include "TarnwellUpdater/InformationRequest.h"
#include "TarnwellUpdater/RunMode.h"
#include "TarnwellUpdater/UpdateServiceAddress.h"
#include "utils/Exception.h"

namespace tarnwell {
namespace {

struct RunModeCase {
  std::vector<std::string> parameters;
  RunMode expected;
};

// Either display variable is enough for the desktop, even without a terminal, and either end of a
// terminal is enough for the terminal. Input true with output false therefore still gives
// Terminal.
TEST(FrontEndTest, ADisplayWinsThenATerminalThenNobody) {
  struct Case {
    const char* display;
    const char* wayland;
    bool inputTerminal;
    bool outputTerminal;
    FrontEnd expected;
  };
  const Case cases[] = {
      {":0", nullptr, true, true, FrontEnd::Desktop},
      {nullptr, "wayland-0", false, false, FrontEnd::Desktop},
      // An empty variable names no display (Qt would abort on it).
      {"", "", true, true, FrontEnd::Terminal},
      {nullptr, nullptr, true, false, FrontEnd::Terminal},
      {nullptr, nullptr, false, true, FrontEnd::Terminal},
      {nullptr, nullptr, false, false, FrontEnd::Unattended},
      {"", nullptr, false, false, FrontEnd::Unattended},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.display ? c.display : "(unset)") << " / "
                                    << (c.wayland ? c.wayland : "(unset)") << " / " << c.inputTerminal
                                    << c.outputTerminal);
    EXPECT_EQ(ChooseFrontEnd({c.display, c.wayland, c.inputTerminal, c.outputTerminal}), c.expected);
  }
}

// The whole first parameter must match, with ASCII case ignored: a missing slash, a trailing blank
// or an added "=1" leaves the run interactive. Later parameters neither help nor hurt, as the rows
// with "extra" and "other" show.
TEST(RunModeTest, OnlyTheFirstParameterSelectsTheSilentRun) {
  const RunModeCase cases[] = {
      {{}, RunMode::Interactive},
      {{"/silentcheck"}, RunMode::Silent},
      {{"/SILENTCHECK"}, RunMode::Silent},
      {{"/SilentCheck", "extra"}, RunMode::Silent},
      {{"silentcheck"}, RunMode::Interactive},
      {{"-silentcheck"}, RunMode::Interactive},
      {{"/silentcheck=1"}, RunMode::Interactive},
      {{"/silentcheck "}, RunMode::Interactive},
      {{""}, RunMode::Interactive},
      {{"other", "/silentcheck"}, RunMode::Interactive},
      // Letters outside ASCII never fold onto the ASCII ones.
      {{"/s\xC4\xB1lentcheck"}, RunMode::Interactive},
  };
  for (const auto& c : cases) {
    // Calling front() on an empty vector is undefined, so the row without parameters needs its own
    // label.
    SCOPED_TRACE(c.parameters.empty() ? std::string("(none)") : c.parameters.front());
    EXPECT_EQ(SelectRunMode(c.parameters), c.expected);
  }
}

TEST(InformationRequestTest, OnlyExactHelpOrVersionFirstAsksForText) {
  EXPECT_EQ(InformationRequested({"--version"}), "tarnwell-updater " TARNWELL_VERSION "\n");
  EXPECT_EQ(InformationRequested({"--version", "/silentcheck"}), "tarnwell-updater " TARNWELL_VERSION "\n");
  const auto help = InformationRequested({"--help"});
  // Ends the test when there is no text, because the lines below dereference the result.
  ASSERT_TRUE(help);
  EXPECT_TRUE(help->starts_with("Usage: tarnwell-updater [/silentcheck]\n")) << *help;
  EXPECT_NE(help->find("/silentcheck"), std::string::npos);
  // Everything else is left to the run-mode rule, which makes it a check.
  const std::vector<std::string> checks[] = {
      {},           {""},         {"/silentcheck", "--help"}, {"--HELP"}, {"-h"}, {"--version=1"}, {"--help "},
      {"/version"}, {"-version"},
  };
  for (const auto& parameters : checks) {
    SCOPED_TRACE(parameters.empty() ? std::string("(none)") : parameters.front());
    EXPECT_FALSE(InformationRequested(parameters));
  }
}

TEST(UpdateServiceAddressTest, EnvironmentOverridesTheBuildSetting) {
  ::setenv("TARNWELL_UPDATE_SERVICE", "http://127.0.0.1:8080/downloads/getfile.aspx?md5=", 1);
  EXPECT_EQ(UpdateServiceAddress(), "http://127.0.0.1:8080/downloads/getfile.aspx?md5=");
  ::setenv("TARNWELL_UPDATE_SERVICE", "", 1);
  // Read while the variable is set but empty; the comparison after unsetenv then proves that empty
  // counts as unset.
  const std::string fallback = UpdateServiceAddress();
  ::unsetenv("TARNWELL_UPDATE_SERVICE");
  EXPECT_EQ(UpdateServiceAddress(), fallback);
  // Only the ending is fixed, so the build setting may name another host without breaking the
  // test.
  EXPECT_TRUE(fallback.ends_with("/downloads/getfile.aspx?md5=")) << fallback;
}

TARNWELL_EXCEPTION(ESampleBase, Exception);
TARNWELL_EXCEPTION(ESampleFailure, ESampleBase);

TEST(ExceptionTest, KnowsItsClassAndItsAncestors) {
  const ESampleFailure failure("m");
  // Nearest class first, ending at the root; the comparison is sensitive to this order.
  const std::vector<std::string_view> expected{"ESampleFailure", "ESampleBase", "Exception"};
  EXPECT_EQ(failure.ClassNames(), expected);
  EXPECT_EQ(failure.ClassName(), "ESampleFailure");
  EXPECT_STREQ(failure.what(), "m");
}

// The manual page is written by hand; its version must follow the project's.
TEST(InformationRequestTest, ManualPageNamesTheProgramsVersion) {
  std::ifstream file(TARNWELL_MAN_PAGE);
  ASSERT_TRUE(file) << TARNWELL_MAN_PAGE;
  std::stringstream text;
  text << file.rdbuf();
  const std::string page = text.str();
  // The escaped quotes belong to the text looked for. A version raised in the project but not in
  // the page makes find return npos here.
  EXPECT_NE(page.find("\"tarnwell-updater " TARNWELL_VERSION "\" \"User Commands\""), std::string::npos);
  EXPECT_NE(page.find("Print \"tarnwell-updater " TARNWELL_VERSION "\" and exit"), std::string::npos);
}

}  // namespace
}  // namespace tarnwell
