/*
 * Tests the notification sound helpers, the snooze conversion and the alarm program run as a
 * separate process. They cover the shipped wave's length and its copy beside the program, and the
 * search that looks in the current folder first. They also check that missing or broken files make
 * playing return at once, that playing lasts about the sound's length, and that Qt's own options
 * in the command line don't stop the program.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QAudioDevice>
#include <QProcess>
#include <QTemporaryDir>

#include "alarm/NotifySound.h"
#include "alarm/SnoozeWait.h"

namespace vel {
namespace {

// VEL_SOURCE_DIR and VEL_BIN_DIR are string literals joined into paths at compile time.
const QString kShippedSound = QStringLiteral(VEL_SOURCE_DIR "/alarm/notify.wav");

// Runs the test body in another current folder and comes back.
class InFolder {
public:
    // Restoring in the destructor brings the old folder back even when an ASSERT ends the test
    // early.
    explicit InFolder(const QString& path) : old_(QDir::currentPath()) { QDir::setCurrent(path); }
    ~InFolder() { QDir::setCurrent(old_); }

private:
    QString old_;
};

TEST(NotifySound, ShippedChimeIsAShortWave) {
    const qint64 ms = WaveDurationMs(kShippedSound);
    EXPECT_GE(ms, 500);
    EXPECT_LE(ms, 2000);
    // The build puts it beside the program.
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral(VEL_BIN_DIR "/notify.wav")));
}

TEST(NotifySound, CurrentFolderComesFirst) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString local = dir.filePath("notify.wav");
    ASSERT_TRUE(QFile::copy(kShippedSound, local));
    InFolder here(dir.path());
    // Canonical paths make relative and absolute spellings of the same file compare equal.
    EXPECT_EQ(QFileInfo(FindNotifySound()).canonicalFilePath(), QFileInfo(local).canonicalFilePath());
}

// The current folder is an empty temporary one and the test program's folder holds no sound, so
// the search finds nothing. The 300 ms bound covers all three play calls together.
TEST(NotifySound, MissingOrBrokenFileCostsNoTime) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    InFolder here(dir.path());
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("notify.wav");
    ASSERT_FALSE(QFileInfo::exists(beside)) << "the test program's folder must not hold a sound";
    EXPECT_TRUE(FindNotifySound().isEmpty());

    QFile junk(dir.filePath("junk.wav"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a wave file at all");
    junk.close();
    // -1 marks a file that cannot be read as a wave.
    EXPECT_EQ(WaveDurationMs(junk.fileName()), -1);

    QElapsedTimer clock;
    clock.start();
    PlayNotifySound();
    PlaySoundAndWait(junk.fileName());
    PlaySoundAndWait(dir.filePath("absent.wav"));
    EXPECT_LT(clock.elapsed(), 300);
}

TEST(NotifySound, PlayingEndsWithinTheSoundsLength) {
    // With an audio output this plays the chime; without one it returns at once.
    const qint64 length = WaveDurationMs(kShippedSound);
    QElapsedTimer clock;
    clock.start();
    PlaySoundAndWait(kShippedSound);
    // The upper bound allows 2.5 s beyond the length. The lower bound, allowing 300 ms early,
    // applies only when an audio output exists.
    EXPECT_LT(clock.elapsed(), length + 2500);
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        EXPECT_GE(clock.elapsed(), length - 300) << "returned before the sound's end";
    }
}

TEST(SnoozeWait, MinutesToMillisecondsIn64Bits) {
    EXPECT_EQ(SnoozeMilliseconds(0), 0);
    EXPECT_EQ(SnoozeMilliseconds(-5), 0);
    EXPECT_EQ(SnoozeMilliseconds(1), 60000);
    EXPECT_EQ(SnoozeMilliseconds(INT32_MAX), std::int64_t{INT32_MAX} * 60000);
    // INT64_MAX minutes gives the largest multiple of 60000 not above INT64_MAX, rather than an
    // overflowed product.
    EXPECT_EQ(SnoozeMilliseconds(INT64_MAX), INT64_MAX / 60000 * 60000);
}

TEST(VelAlarmProgram, QtOptionsInTheCommandLineAreTexts) {
    // "-platform" followed by a bogus name would make Qt abort if it read the
    // notifier's command line; the program must run and show the notification.
    QProcess alarm;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Runs the child offscreen as well, so it needs no display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    alarm.setProcessEnvironment(env);
    alarm.start(QStringLiteral(VEL_BIN_DIR "/VelAlarm"),
                {"-S", "s", "-P", "-platform", "nowhere", "-style", "-D", "d"});
    ASSERT_TRUE(alarm.waitForStarted(5000));
    // Still running after 1.5 s counts as success, since the program stays up with its window. If
    // it exited, its stderr is printed. The process is killed afterwards either way.
    EXPECT_FALSE(alarm.waitForFinished(1500)) << alarm.readAllStandardError().toStdString();
    EXPECT_EQ(alarm.state(), QProcess::Running);
    alarm.kill();
    alarm.waitForFinished(5000);
}

}  // namespace
}  // namespace vel
