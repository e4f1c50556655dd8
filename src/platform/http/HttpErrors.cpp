#include "platform/http/HttpErrors.h"

namespace tarnwell {

EIdSocketError MakeSocketError(int code, const std::string& description) {
  return EIdSocketError("Socket Error # " + std::to_string(code) + "\r\n" + description);
}

}  // namespace tarnwell
