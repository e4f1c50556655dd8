/*
 * Sends one mail by SMTP in a single blocking libcurl transfer. Send sets up the connection,
 * envelope, headers and MIME parts; curl_easy_perform then calls back into ReadAttachment and
 * SeekAttachment for attachment bytes and into WatchCommands for each piece of protocol traffic.
 * The stages told to the user come from these callbacks, apart from Connecting, which precedes the
 * transfer, and Finalizing for a mail without attachments.
 */
#include "crashhandler/mail/SmtpRoute.h"

#include <curl/curl.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string_view>

#include "crash/common/ReportLayout.h"
#include "crashhandler/mail/OneLine.h"
#include "platform/http/CurlHandles.h"
#include "utils/SafeText.h"

namespace tarnwell {

namespace {

struct CurlMimeDeleter {
  void operator()(curl_mime* mime) const noexcept { curl_mime_free(mime); }
};
using CurlMime = std::unique_ptr<curl_mime, CurlMimeDeleter>;

// Reads one attachment for libcurl and tells the stages as the upload moves
// through the mail: the first attachment's first read starts the
// attachments, the last one's last byte starts the mail's end.
struct AttachmentReader {
  // Borrowed from the message, not copied: the message must stay unchanged while the transfer
  // runs.
  const std::string* bytes = nullptr;
  // The next byte to hand out. It never passes bytes->size(), so the subtraction in ReadAttachment
  // cannot wrap around.
  std::size_t offset = 0;
  bool first = false;
  bool last = false;
  const StageReport* report = nullptr;
  // Both flags stay set when libcurl rewinds, so that a second reading does not tell the stages
  // again.
  bool toldStart = false;
  bool toldEnd = false;
};

size_t ReadAttachment(char* buffer, size_t size, size_t items, void* arg) {
  auto& reader = *static_cast<AttachmentReader*>(arg);
  if (reader.first && !reader.toldStart) {
    reader.toldStart = true;
    (*reader.report)(SendStage::SendingAttachments);
  }
  // A 10,000-byte attachment read through a 4,096-byte buffer goes out as 4,096, 4,096 and 1,808
  // bytes. At the end the count is 0, which libcurl takes as end of data.
  const std::size_t count = std::min(size * items, reader.bytes->size() - reader.offset);
  std::memcpy(buffer, reader.bytes->data() + reader.offset, count);
  reader.offset += count;
  // libcurl knows the size and asks no further: the end is the last byte handed over.
  if (reader.last && !reader.toldEnd && reader.offset == reader.bytes->size()) {
    reader.toldEnd = true;
    (*reader.report)(SendStage::Finalizing);
  }
  return count;
}

// Lets libcurl start an attachment over when it has to send it again. Only absolute positions from
// 0 up to and including the size are taken; a refusal leaves offset as it was.
int SeekAttachment(void* arg, curl_off_t offset, int origin) {
  auto& reader = *static_cast<AttachmentReader*>(arg);
  if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > reader.bytes->size()) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  reader.offset = static_cast<std::size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

// Watches the commands we send, never keeping or printing them: AUTH carries
// the credentials.
struct CommandWatch {
  const StageReport* report = nullptr;
  bool authenticating = false;
  bool mailing = false;
};

int WatchCommands(CURL*, curl_infotype type, char* data, size_t size, void* arg) {
  if (type != CURLINFO_HEADER_OUT) return 0;
  auto& watch = *static_cast<CommandWatch*>(arg);
  // The data has no terminating zero, so the view is bounded by size; 9 is the length of "MAIL
  // FROM", the longest prefix compared.
  const std::string_view command(data, std::min<std::size_t>(size, 9));
  if (!watch.authenticating && command.starts_with("AUTH")) {
    watch.authenticating = true;
    (*watch.report)(SendStage::Authenticating);
  } else if (!watch.mailing && command.starts_with("MAIL FROM")) {
    watch.mailing = true;
    (*watch.report)(SendStage::SendingMail);
  }
  return 0;
}

}  // namespace

// True only when libcurl reports the whole transfer as done. Every failure found here goes through
// fail, which prints the reason and gives false; stages already told are not taken back.
bool SmtpRoute::Send(const MailMessage& message, const StageReport& report) {
  const auto fail = [](const std::string& why) {
    std::cerr << "tarnwell-crashhandler: the SMTP route failed: " << SafeText(why) << '\n';
    return false;
  };
  if (settings_.server.empty() || message.to.empty()) return fail("no server or recipient configured");

  CurlEasy easy(curl_easy_init());
  if (!easy) return fail("libcurl could not start");
  CURL* curl = easy.get();
  char errorText[CURL_ERROR_SIZE] = {};
  // smtps speaks TLS from the first byte. smtp starts in plain text and must switch by STARTTLS,
  // which CURLOPT_USE_SSL below makes compulsory.
  const std::string scheme = settings_.security == SmtpSecurity::ImplicitTls ? "smtps://" : "smtp://";
  const std::string url = scheme + settings_.server + ":" + std::to_string(settings_.port);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its timeouts, which would affect the whole process.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // A server that accepts and then says nothing would otherwise hold the box for good.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeLimit_.count()));
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  // Without TLS the route fails here, before AUTH: the password never travels in the clear.
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Schannel fails a certificate whose revocation cannot be looked up at all
  // (a private CA has no list to ask); a revoked one still fails.
  curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  if (!settings_.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.caFile.c_str());
  // Account and password are set together or not at all: an account without a password does not
  // lead to a login.
  if (!settings_.password.Empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.account.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.password.Reveal());
  }

  // An empty sender leaves bare angle brackets, SMTP's null return path, while the From header
  // below falls back to the recipient.
  const std::string from = "<" + OneLine(message.from) + ">";
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  // libcurl keeps only the pointer to a list, so this one and headers have to outlive the
  // transfer.
  CurlSlist recipients(curl_slist_append(nullptr, ("<" + OneLine(message.to) + ">").c_str()));
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.get());

  CurlSlist headers;
  for (const std::string& line :
       {"Date: " + reportlayout::LocalTimeWithOffset("%a, %d %b %Y %H:%M:%S"), "From: " + OneLine(message.from.empty() ? message.to : message.from),
        "To: " + OneLine(message.to), "Subject: " + OneLine(message.subject)}) {
    // From the second line on, grown is the same head that headers already holds, so it is
    // released before the reset, which would otherwise free the list in use. On failure the old
    // list is untouched and still freed by headers.
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr) return fail("out of memory");
    static_cast<void>(headers.release());
    headers.reset(grown);
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

  CurlMime mime(curl_mime_init(curl));
  curl_mimepart* body = curl_mime_addpart(mime.get());
  curl_mime_data(body, message.body.data(), message.body.size());
  curl_mime_type(body, "text/plain; charset=utf-8");
  // Keeps UTF-8 text within short ASCII lines, which any mail server accepts.
  curl_mime_encoder(body, "quoted-printable");
  // Sized once up front: libcurl gets pointers to the elements, and a vector that grew would move
  // them.
  std::vector<AttachmentReader> readers(message.attachments.size());
  for (std::size_t i = 0; i < message.attachments.size(); ++i) {
    // With three attachments the first carries first, the third carries last and the second
    // neither; a single one carries both.
    readers[i] =
        AttachmentReader{&message.attachments[i].bytes, 0, i == 0, i + 1 == message.attachments.size(), &report};
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_data_cb(part, static_cast<curl_off_t>(message.attachments[i].bytes.size()), ReadAttachment,
                      SeekAttachment, nullptr, &readers[i]);
    curl_mime_filename(part, message.attachments[i].name.c_str());
    curl_mime_type(part, message.attachments[i].type.c_str());
    curl_mime_encoder(part, "base64");
  }
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.get());

  CommandWatch watch{&report};
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, WatchCommands);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &watch);
  // The debug callback is called only in verbose mode. As it is set, the traffic goes to it
  // instead of to stderr.
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);

  report(SendStage::Connecting);
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    return fail("libcurl error " + std::to_string(code) + ": " +
                (errorText[0] != '\0' ? errorText : curl_easy_strerror(code)));
  }
  // Without attachments no reader can tell this stage, so it comes once the transfer is over.
  if (message.attachments.empty()) report(SendStage::Finalizing);
  return true;
}

}  // namespace tarnwell
