// The status line and headers of a reply, as the HTTP client hands them over
// line by line, interim 100 replies and trailers included; and the same lines
// as the reading of a proxy's demand for credentials sees them.

#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "platform/http/ProxyDemand.h"
#include "platform/http/ReplyHead.h"

using tarnwell::ReplyHead;
using tarnwell::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = tarnwell::fuzz::Bytes(data, size);
  ReplyHead head;
  tarnwell::ProxyDemand demand;
  bool ended = false;
  bool sawStatusLine = false;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
    rest.remove_prefix(line.size());
    demand.AddLine(line);
    sawStatusLine = sawStatusLine || line.rfind("HTTP/", 0) == 0;
    const ReplyHead::Step step = head.AddLine(line);
    if (step == ReplyHead::Step::Final) {
      Require(!ended, "only one head ends as the final one");
      ended = true;
    }
    Require(step != ReplyHead::Step::Interim || !head.Complete(), "an interim head starts afresh");
  }
  Require(head.Complete() == ended, "complete exactly when the final head ended");
  // A demand is only ever a reply's own: none before the first status line.
  if (!sawStatusLine) Require(!demand.Demands(), "a demand without any status line");
  Require(!head.ContentLength() || *head.ContentLength() >= 0, "a length is never negative");
  // A status outside 2xx never passes, and one without a body never claims one.
  if (head.Status() < 200 || head.Status() > 299) Require(head.Failing(), "a non-2xx status fails");
  if (head.Status() == 204 || head.Status() == 304 || head.Status() < 200) Require(!head.HasBody(), "no body");
  if (head.ConflictingLengths()) Require(head.ContentLength().has_value(), "a conflict needs a length");
  // A range is what a resumed download appends at: it must be one.
  if (const auto range = head.ContentRange()) {
    Require(range->first >= 0 && range->first <= range->last, "a range runs forward");
    Require(range->total == -1 || range->last < range->total, "a range lies within its file");
  }
  if (const auto wait = head.RetryAfterSeconds(0)) Require(*wait >= 0, "a wait is never negative");
  return 0;
}
