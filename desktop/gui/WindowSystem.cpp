/*
 * Tells, from Qt's platform plugin name, whether the session runs on Wayland and whether window
 * opacity works.
 */
#include "desktop/gui/WindowSystem.h"

#include <QGuiApplication>

namespace quillon {

bool IsWaylandSession() {
    return QGuiApplication::platformName().startsWith(u"wayland");
}

bool CanSetWindowOpacity() {
    return !IsWaylandSession();
}

}  // namespace quillon
