#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarnwell {

// What an assistant's forms gave, each only when its form ended with Continue.
struct AssistantOutput {
  std::optional<std::string> contactName;
  std::optional<std::string> contactEmail;
  std::optional<std::string> errorDetails;
  bool attachScreenshot = false;
  std::vector<unsigned char> screenshotPng;  // the image as it will be attached, possibly edited
};

// The report with the output added: "contact name" and "contact email" as
// header items at the header's end (replacing earlier ones), and "error
// details" as a section of its own before the first section (replacing an
// earlier one). Its lines are indented so that no line of the report is empty.
std::string WithAssistantOutput(const std::string& report, const AssistantOutput& output);

}  // namespace tarnwell
