/*
 * Passes a mail to Simple MAPI in stages: the attachments go to disk, the texts are copied as wide
 * strings into one Letter, and MAPISendMailW is called through CallWithTimeLimit. The letter and
 * the status are shared with the callable, so a call that overruns the limit still has valid
 * memory after Send has returned. Each false from Send comes through Fail, which logs the reason
 * first.
 */
#include "crashhandler/win32/MapiRoute.h"

#include <windows.h>
#include <mapi.h>

#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "crashhandler/mail/PrivateFileWin32.h"
#include "crashhandler/win32/TimeLimitedCall.h"
#include "platform/win32/WideText.h"
#include "utils/PathText.h"
#include "utils/SafeText.h"

namespace tarnwell {

namespace {

// The wide forms of Simple MAPI (Windows 8 on), which mingw's mapi.h lacks;
// laid out as Microsoft documents them.
struct MapiRecipDescW {
  ULONG ulReserved;
  ULONG ulRecipClass;
  PWSTR lpszName;
  PWSTR lpszAddress;
  ULONG ulEIDSize;
  LPVOID lpEntryID;
};
struct MapiFileDescW {
  ULONG ulReserved;
  ULONG flFlags;
  ULONG nPosition;
  PWSTR lpszPathName;
  PWSTR lpszFileName;
  LPVOID lpFileType;
};
struct MapiMessageW {
  ULONG ulReserved;
  PWSTR lpszSubject;
  PWSTR lpszNoteText;
  PWSTR lpszMessageType;
  PWSTR lpszDateReceived;
  PWSTR lpszConversationID;
  FLAGS flFlags;
  MapiRecipDescW* lpOriginator;
  ULONG nRecipCount;
  MapiRecipDescW* lpRecips;
  ULONG nFileCount;
  MapiFileDescW* lpFiles;
};
using MapiSendMailW = ULONG(WINAPI*)(LHANDLE, ULONG_PTR, MapiMessageW*, FLAGS, ULONG);

// Everything the call reads, owned by the call: it may outlive the route.
struct Letter {
  std::wstring subject, body, toName, toAddress, fromName, fromAddress;
  // Filled in step: paths[i] is the file on disk and names[i] the attachment's own name, so both
  // must keep the same length and order.
  std::vector<std::wstring> paths, names;
};

bool Fail(const std::string& why) {
  std::cerr << "tarnwell-crashhandler: the MAPI route failed: " << SafeText(why) << '\n';
  return false;
}

}  // namespace

bool MapiRoute::Send(const MailMessage& message, const StageReport&) {
  std::error_code error;
  // The error is not looked at here: a folder that cannot be used shows up when Replace returns
  // its failure text, and a mail without attachments needs no folder.
  std::filesystem::create_directories(folder_, error);
  auto letter = std::make_shared<Letter>();
  for (const MailAttachment& attachment : message.attachments) {
    const std::filesystem::path file = folder_ / PathFromText(attachment.name);
    if (const auto failure = privatefile::Replace(file, attachment.bytes))
      return Fail("could not write " + TextFromPath(file) + ": " + *failure);
    letter->paths.push_back(file.wstring());
    letter->names.push_back(WideFromText(attachment.name));
  }
  letter->subject = WideFromText(message.subject);
  // Windows mail programs take CRLF line ends.
  std::string body;
  for (const char c : message.body) {
    // "a\nb" with 3 characters becomes "a\r\nb" with 4.
    if (c == '\n') body += '\r';
    body += c;
  }
  letter->body = WideFromText(body);
  letter->toName = WideFromText(message.to);
  letter->toAddress = WideFromText("SMTP:" + message.to);
  letter->fromName = WideFromText(message.from);
  letter->fromAddress = WideFromText("SMTP:" + message.from);

  // From the system folder only: a mapi32.dll beside the handler is not ours to load.
  const HMODULE mapi = ::LoadLibraryExW(L"mapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (mapi == nullptr) return Fail("no mapi32.dll: " + SystemErrorText(::GetLastError()));
  const auto sendMail = reinterpret_cast<MapiSendMailW>(reinterpret_cast<void*>(::GetProcAddress(mapi, "MAPISendMailW")));
  if (sendMail == nullptr) {
    ::FreeLibrary(mapi);
    return Fail("mapi32.dll has no MAPISendMailW");
  }
  // Starts as a failure, so only a value stored by the call itself can count as success. Shared,
  // because a late call may write it when Send is long gone.
  auto status = std::make_shared<ULONG>(MAPI_E_FAILURE);
  // mapi32.dll stays loaded while a call may still be in it.
  const bool returned = CallWithTimeLimit(
      [letter, sendMail, status] {
        // The descriptors only point into letter's strings. They are locals of the callable, so
        // they last until sendMail returns, even past the time limit.
        MapiRecipDescW to{0, MAPI_TO, letter->toName.data(), letter->toAddress.data(), 0, nullptr};
        MapiRecipDescW from{0, MAPI_ORIG, letter->fromName.data(), letter->fromAddress.data(), 0, nullptr};
        std::vector<MapiFileDescW> files;
        for (std::size_t i = 0; i < letter->paths.size(); ++i) {
          // The position -1 becomes 0xFFFFFFFF, which tells MAPI that the attachment has no place
          // of its own within the body text.
          files.push_back(MapiFileDescW{0, 0, static_cast<ULONG>(-1), letter->paths[i].data(), letter->names[i].data(),
                                        nullptr});
        }
        MapiMessageW mail{};
        mail.lpszSubject = letter->subject.data();
        mail.lpszNoteText = letter->body.data();
        // Tested by name, since fromAddress is never empty: without a sender it still holds
        // "SMTP:". A null originator leaves the sender to the mail program.
        mail.lpOriginator = letter->fromName.empty() ? nullptr : &from;
        mail.nRecipCount = 1;
        mail.lpRecips = &to;
        mail.nFileCount = static_cast<ULONG>(files.size());
        // Taken only after the loop, because push_back may move the array.
        mail.lpFiles = files.empty() ? nullptr : files.data();
        *status = sendMail(0, 0, &mail, MAPI_LOGON_UI | MAPI_DIALOG, 0);
        // Says only that the call came back; how it went is in status.
        return true;
      },
      timeLimit_);
  if (!returned) return Fail("the mail program did not answer within " + std::to_string(timeLimit_.count()) + " ms");
  ::FreeLibrary(mapi);
  // The user closed the mail in the mail program: sent or not, that was their choice.
  if (*status == SUCCESS_SUCCESS || *status == MAPI_USER_ABORT) return true;
  return Fail("MAPISendMailW answered " + std::to_string(*status));
}

}  // namespace tarnwell
