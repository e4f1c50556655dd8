#include "platform/win32/DpiScale.h"

namespace tarnwell {

LOGFONTW DpiScale::MessageFont() const noexcept {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi_)) {
    // The system's font at the system's DPI, as before there was a DPI per window.
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  }
  return metrics.lfMessageFont;
}

}  // namespace tarnwell
