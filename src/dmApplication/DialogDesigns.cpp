/*
 * Fills in the settings of the updater's dialogs as plain data; no window is opened here. Each
 * design starts from a default TaskDialogSettings, sets the fields it needs and gives its buttons
 * the kResult codes by which callers tell the answers apart. The link in the download dialog's
 * footer takes a page address of the kind DownloadsPageUrl derives from the service's own.
 */
#include "dmApplication/DialogDesigns.h"

namespace tarnwell {

namespace {

// The link target goes into an HTML attribute; keep it from ending the attribute.
std::string EscapeAttribute(const std::string& text) {
  // Each input character is looked at once, so the ampersand of an entity just written is not
  // escaped again. A single quote passes unchanged, so the attribute has to stand in double
  // quotes, as it does in the footer.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string DownloadsPageUrl(const std::string& updateServiceUrl) {
  // Text without "://" is taken as an authority with an optional path, and the page link then uses
  // http.
  const auto schemeEnd = updateServiceUrl.find("://");
  std::string scheme = "http";
  std::string rest = updateServiceUrl;
  if (schemeEnd != std::string::npos) {
    scheme = updateServiceUrl.substr(0, schemeEnd);
    rest = updateServiceUrl.substr(schemeEnd + 3);
  }
  // The authority ends at the first slash, question mark or hash, or at the end of the text when
  // there is none. This cut has to come before the search for "@": one in the path or query would
  // otherwise pass for the end of a user name.
  std::string authority = rest.substr(0, rest.find_first_of("/?#"));
  // A user name or password of the service is no part of a page link.
  if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  return scheme + "://" + authority + "/fw_downloads.aspx";
}

TaskDialogSettings DownloadDialogDesign(const std::string& downloadsPageUrl) {
  TaskDialogSettings s;
  s.Title = "Tarnwell Updater";
  s.MainIcon = TaskDialogIcon::Information;
  s.Instruction = "Downloading Firmware";
  s.InstructionIcon = TaskDialogIcon::Information;
  s.Content =
      "A new version of the firmware has been found and is being downloaded. Depending on the speed of your "
      "Internet connection this can take some time. Please wait while downloading.";
  s.ProgressBar = true;
  s.TopMost = true;
  // Non-modal, because the transfer goes on while the dialog is up; the Downloader handlers pump
  // its messages.
  s.Modal = false;
  s.AllowMinimize = true;
  s.AllowCancel = true;
  s.ExpandoVisible = true;
  s.ExpandoShowText = "More information";
  s.ExpandoHideText = "Less information";
  // Stands until the first refresh in DownloaderWork replaces it through SetExpandoLines.
  s.ExpandoLines = "Estimated time remaining: unknown";
  s.ExpandoRichText = true;
  // DownloaderWork, DownloaderWorkEnd and VerifyDownload compare ModalResult with kResultCancel,
  // so another code here would leave a cancel unnoticed.
  s.CustomButtons = {{"  Cancel Download  ", "", 100, kResultCancel, true, false}};
  s.Footer = "Click <a href=\"" + EscapeAttribute(downloadsPageUrl) + "\">here</a> to visit our downloads page.";
  s.WhiteHeader = true;
  return s;
}

TaskDialogSettings ExistsDialogDesign() {
  TaskDialogSettings s;
  s.Title = "Tarnwell Updater";
  s.MainIcon = TaskDialogIcon::Confirmation;
  s.Instruction = "Latest firmware already downloaded";
  s.InstructionIcon = TaskDialogIcon::None;
  s.Content = "There is already a copy of the latest firmware file downloaded. What would you like to do?";
  s.CommandLinks = true;
  s.Modal = true;
  s.AllowMinimize = false;
  s.AllowCancel = true;
  s.ButtonBarVisible = false;
  s.Width = 385;
  // kResultRunExisting has the same value as kResultOk, 1, so a result means something only
  // together with the dialog that gave it.
  s.CustomButtons = {
      {"Run existing firmware file",
       "Run the firmware file that already exists on your computer from the last update you ran.", 100,
       kResultRunExisting, false, false},
      {"Redownload firmware file", "Redownload the latest firmware file, launching the file after download completes.",
       101, kResultRedownload, false, false},
      {"Cancel", "Don't run or redownload the firmware file. Close the Tarnwell Updater.", 102, kResultCancel, true,
       false},
  };
  return s;
}

TaskDialogSettings SilentPromptDesign() {
  TaskDialogSettings s;
  s.Title = "Information";
  s.MainIcon = TaskDialogIcon::Information;
  s.Content = "A new firmware update is available for your Dolvin product. Would you like to download it now?";
  s.Modal = true;
  s.AllowCancel = true;
  s.CommonButtons = {{"&Yes", "", kResultYes, kResultYes, false, true}, {"&No", "", kResultNo, kResultNo, true, false}};
  return s;
}

TaskDialogSettings AlreadyRunningDesign() {
  TaskDialogSettings s;
  s.Title = "Tarnwell Updater";
  s.MainIcon = TaskDialogIcon::Information;
  s.Content = "An update check is already running.";
  s.Modal = true;
  s.AllowCancel = true;
  s.CommonButtons = {{"OK", "", kResultOk, kResultOk, true, true}};
  return s;
}

}  // namespace tarnwell
