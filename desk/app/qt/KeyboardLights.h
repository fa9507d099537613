#pragma once
// The keyboard's lock lights as the window system reports them.

namespace vel {

// The light of that name ("Caps Lock", "Num Lock", "Scroll Lock", "Kana") is
// on. False where the window system does not tell: no X11 display, or a
// keyboard without that light.
bool KeyboardLightIsOn(const char* indicatorName);

}  // namespace vel
