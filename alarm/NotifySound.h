#pragma once
// The alarm sound: "notify.wav", played to the end before the program goes on.

#include <QString>

namespace vel {

inline constexpr const char* kNotifySoundName = "notify.wav";

// The sound file: the current folder first, then the program's own folder
// (where the install puts it); empty when neither has it.
QString FindNotifySound();

// Playing time of a PCM wave file in milliseconds; -1 when the header cannot
// be read.
qint64 WaveDurationMs(const QString& path);

// Plays the file and returns when it has finished. Returns at once when the
// path is empty or there is no audio output; a file that cannot be played or
// an output that hangs costs at most a short safety margin.
void PlaySoundAndWait(const QString& path);

// PlaySoundAndWait(FindNotifySound()).
void PlayNotifySound();

}  // namespace vel
