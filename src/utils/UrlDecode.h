#pragma once

#include <string>

#include "utils/Exception.h"

namespace tarnwell {

TARNWELL_EXCEPTION(EWebBrokerException, Exception);
TARNWELL_EXCEPTION(EConvertError, Exception);

// Decodes "+" to a blank, "%%" to "%" and "%XX" (hex, either case) to its
// byte; every other byte is copied. Decoding stops at the first zero byte.
// Throws EWebBrokerException when a "%" lacks two following bytes and
// EConvertError when they are not hex digits; both messages name the 1-based
// position of the "%".
std::string UrlDecode(const std::string& s);

}  // namespace tarnwell
