// The update reply's URL, decoded into the local file name.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "dmApplication/DownloadName.h"
#include "dmApplication/WorkflowErrors.h"
#include "utils/SafeText.h"
#include "utils/UrlDecode.h"

using tarnwell::fuzz::Require;

namespace {

bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string reply(tarnwell::fuzz::Bytes(data, size));
  try {
    const std::string decoded = tarnwell::UrlDecode(reply);
    Require(decoded.size() <= reply.size(), "decoding never lengthens");
  } catch (const tarnwell::EWebBrokerException&) {
  } catch (const tarnwell::EConvertError&) {
  }

  std::string name;
  try {
    name = tarnwell::DownloadFileName(reply);
  } catch (const tarnwell::EInvalidDownloadName&) {
    return 0;
  } catch (const tarnwell::EWebBrokerException&) {
    return 0;
  } catch (const tarnwell::EConvertError&) {
    return 0;
  }
  // The name is joined to the firmware folder and shown to the user: it must
  // stay in that folder on both systems and show what is saved.
  Require(!name.empty() && name.size() <= 255, "a name of 1 to 255 bytes");
  Require(name.front() != '.', "no dot name");
  Require(name.find_first_of("/\\:") == std::string::npos, "no separator");
  Require(std::none_of(name.begin(), name.end(), IsControl), "no control character");
  Require(tarnwell::SafeText(name) == name, "nothing hidden or steering");
  return 0;
}
