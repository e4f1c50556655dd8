/*
 * Loads the icon from the SVG in Qt's resource system.
 */
#include "platform/qt/ProductIcon.h"

#include <QString>

namespace tarnwell {

QIcon ProductIcon() { return QIcon(QStringLiteral(":/icons/tarnwell-updater.svg")); }

}  // namespace tarnwell
