#include "app/qt/KeyboardLights.h"

#include <QGuiApplication>

// Last: the X11 headers define macros that clash with Qt's names.
#include <X11/XKBlib.h>

namespace vel {

bool KeyboardLightIsOn(const char* indicatorName) {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    Display* display = x11 != nullptr ? x11->display() : nullptr;
    if (display == nullptr) return false;
    const Atom name = XInternAtom(display, indicatorName, True);
    if (name == None) return false;
    Bool on = False;
    if (!XkbGetNamedIndicator(display, name, nullptr, &on, nullptr, nullptr)) return false;
    return on == True;
}

}  // namespace vel
