/*
 * Finds the alarm wave file, reads its playing time from the RIFF header, and plays it inside a
 * nested Qt event loop so that the caller blocks until the sound ends. WaveDurationMs only walks
 * chunk headers, collecting the byte rate and the data size. PlaySoundAndWait uses that time to
 * bound its wait with a single-shot safety timer, and PlayNotifySound joins the search and the
 * playback.
 */
#include "NotifySound.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <algorithm>

namespace vel {

QString FindNotifySound() {
    const QFileInfo here(QDir::current().filePath(kNotifySoundName));
    if (here.isFile()) return here.absoluteFilePath();
    const QFileInfo beside(QDir(QCoreApplication::applicationDirPath()).filePath(kNotifySoundName));
    if (beside.isFile()) return beside.absoluteFilePath();
    return {};
}

qint64 WaveDurationMs(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray head = file.read(12);
    // The first 12 bytes must be the RIFF tag, a 4-byte size, then the WAVE form type.
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE") return -1;
    quint32 byteRate = 0;
    while (true) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8) return -1;
        // Each chunk header is a 4-byte id followed by a little-endian 32-bit body size.
        const quint32 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        if (chunk.startsWith("fmt ")) {
            const QByteArray fmt = file.read(size);
            if (fmt.size() < 12) return -1;
            // Bytes 8 to 11 of the fmt body hold the average bytes per second.
            byteRate = qFromLittleEndian<quint32>(fmt.constData() + 8);
            // Chunk bodies are padded to even length, so an odd size skips one more byte before
            // the next header.
            if (size % 2) file.read(1);
        } else if (chunk.startsWith("data")) {
            if (byteRate == 0) return -1;
            // The size is widened before the multiplication by 1000 so it cannot overflow; 88200
            // bytes at 44100 bytes per second gives 2000 ms.
            return static_cast<qint64>(size) * 1000 / byteRate;
        } else if (!file.seek(file.pos() + size + (size % 2))) {
            return -1;
        }
    }
}

void PlaySoundAndWait(const QString& path) {
    if (path.isEmpty() || QMediaDevices::audioOutputs().isEmpty()) return;
    const qint64 duration = WaveDurationMs(path);
    if (duration < 0) return;  // not a wave file we could play

    QSoundEffect effect;
    QEventLoop loop;
    bool started = false;
    bool finished = false;
    // Every way out of the loop (an error, the end of playback, the timer) goes through here.
    auto finish = [&] {
        finished = true;
        loop.quit();
    };
    // Loading and playing must end by themselves; the margin only guards
    // against an output that never reports back.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, &loop, finish);
    auto startWhenReady = [&] {
        if (effect.status() == QSoundEffect::Error) {
            finish();
        } else if (effect.status() == QSoundEffect::Ready && !started) {
            started = true;
            effect.play();
        }
    };
    QObject::connect(&effect, &QSoundEffect::statusChanged, &loop, startWhenReady);
    QObject::connect(&effect, &QSoundEffect::playingChanged, &loop, [&] {
        if (started && !effect.isPlaying()) finish();
    });
    effect.setSource(QUrl::fromLocalFile(path));
    // Only changes of status are signalled, so a status that is already settled is checked once by
    // hand.
    startWhenReady();
    if (finished) return;
    // The limit is the sound's length plus 2 s, capped at 10 minutes; a 3000 ms file waits at most
    // 5000 ms.
    safety.start(static_cast<int>(std::min<qint64>(duration + 2000, 10 * 60 * 1000)));
    loop.exec();
    effect.stop();
}

void PlayNotifySound() { PlaySoundAndWait(FindNotifySound()); }

}  // namespace vel
