#pragma once

#include <QIcon>

namespace tarnwell {

// The product's icon, the same SVG the package installs into the hicolor
// theme; the dialogs carry it as their window icon. Rendering it needs Qt's
// SVG icon engine (Debian: libqt6svg6).
QIcon ProductIcon();

}  // namespace tarnwell
