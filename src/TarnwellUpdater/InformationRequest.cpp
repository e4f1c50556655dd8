/*
 * Answers a first parameter of --help or --version with a text. main asks here before it sets up
 * the crash reporter or a front-end, prints what it gets and ends; on nullopt it goes on to
 * SelectRunMode with the same parameters.
 */
#include "TarnwellUpdater/InformationRequest.h"

namespace tarnwell {
namespace {

constexpr const char* kUsage =
    "Usage: tarnwell-updater [/silentcheck]\n"
    "       tarnwell-updater --help | --version\n"
    "\n"
    "Checks once whether newer firmware for your Dolvin product exists, downloads it\n"
    "into the firmware folder and opens it, then ends.\n"
    "\n"
    "  (no argument)  interactive check: shows the download's progress, and says so\n"
    "                 when the latest firmware is already there\n"
    "  /silentcheck   silent check (any letter case): asks before it downloads, and\n"
    "                 shows nothing when the latest firmware is already there\n"
    "  --help         show this help and end\n"
    "  --version      show the version and end\n"
    "\n"
    "Only the first argument counts; any other selects the interactive check.\n"
    "Exit status: 0 when the check ends without a failure, 1 after a failure.\n"
    "Proxy: the desktop's proxy setting, or http_proxy. See tarnwell-updater(1).\n";

}  // namespace

// The match is exact, letter case included, so "--Help" gives nullopt and ends up as an
// interactive check.
std::optional<std::string> InformationRequested(const std::vector<std::string>& parameters) {
  if (parameters.empty()) return std::nullopt;
  if (parameters.front() == "--help") return kUsage;
  // The three pieces are joined at compile time, so TARNWELL_VERSION must be a macro that expands
  // to a string literal.
  if (parameters.front() == "--version") return "tarnwell-updater " TARNWELL_VERSION "\n";
  return std::nullopt;
}

}  // namespace tarnwell
