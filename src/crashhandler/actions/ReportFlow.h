#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "crashhandler/actions/ReportContext.h"
#include "crashhandler/mail/ContactMemory.h"

namespace tarnwell {

class ReportFrontEnd;

// The Save and Mail flows of the full box, asking through a front-end that
// must outlive them.
class ReportFlow {
 public:
  ReportFlow(ReportContext context, ReportFrontEnd& frontEnd);

  // Save assistant, the updated report saved in place, a file asked for
  // and the report written there. False when cancelled or failed.
  bool Save();
  // Send assistant, the updated report saved in place, then the routes in
  // order with their stages shown; every route failing shows the failure
  // message. False when cancelled or failed.
  bool Mail();

  const std::string& Report() const noexcept { return context_.report; }

 private:
  std::optional<std::filesystem::path> ChooseFile();

  ReportContext context_;
  ReportFrontEnd& frontEnd_;
  ContactMemory memory_;
};

}  // namespace tarnwell
