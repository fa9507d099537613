/*
 * Drives AlarmNotifyDlg offscreen. Before each test the fixture swaps the dialog's sound player
 * and waiter for recorders, fills it with fixed texts and shows it. The tests find widgets by
 * object name and check texts, read-only state, layout and the validator. They run snooze through
 * the recording waiter and use ModalWatcher to answer the message box and the about box that open
 * inside blocking clicks. The last test uses the application object made in the test main and
 * starts it from a command line.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QValidator>

#include "ModalWatcher.h"
#include "alarm/AlarmApp.h"
#include "alarm/AlarmNotifyDlg.h"
#include "alarm/SnoozeWait.h"

namespace vel {
namespace {

// The description holds a newline, so the multi-line field is checked to keep line breaks.
const NotifyTexts kTexts{"定例会議", "2005/08/20 10:00:00 - 2005/08/20 11:00:00", "議題:\n予算", "第2会議室"};

class NotifyDialog : public ::testing::Test {
protected:
    // The hooks are set before show(), so no test plays real sound or waits real time. The sounds
    // and waits fields count and record each call instead.
    void SetUp() override {
        dlg.SetSoundPlayer([this] { ++sounds; });
        dlg.SetWaiter([this](std::int64_t ms) { waits.push_back(ms); });
        dlg.SetTexts(kTexts);
        dlg.show();
        // Geometry and visibility checks below need a window that is actually exposed and laid
        // out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }
    // Uses EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a
    // value. A missing widget is reported against the current test, and nullptr is returned.
    template <typename W = QLineEdit>
    W* Child(const char* name) {
        W* w = dlg.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Only for QLineEdit fields. descEdit is a QPlainTextEdit and is read with toPlainText.
    QString Text(const char* name) { return Child(name)->text(); }

    AlarmNotifyDlg dlg;
    int sounds = 0;
    std::vector<std::int64_t> waits;
};

TEST_F(NotifyDialog, ShowsTheFourTextsAndFive) {
    EXPECT_EQ(dlg.windowTitle(), QString("Velmora アラーム"));
    EXPECT_EQ(Text("subjectEdit"), QString("定例会議"));
    EXPECT_EQ(Text("timeEdit"), QString("2005/08/20 10:00:00 - 2005/08/20 11:00:00"));
    EXPECT_EQ(Text("placeEdit"), QString("第2会議室"));
    EXPECT_EQ(Child<QPlainTextEdit>("descEdit")->toPlainText(), QString("議題:\n予算"));
    EXPECT_EQ(Text("snoozeEdit"), QString("5"));
    for (const char* name : {"subjectEdit", "timeEdit", "placeEdit"}) EXPECT_TRUE(Child(name)->isReadOnly()) << name;
    EXPECT_TRUE(Child<QPlainTextEdit>("descEdit")->isReadOnly());

    // A normal top-level window (own taskbar entry), not kept on top.
    EXPECT_EQ(dlg.windowType(), Qt::Window);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(dlg.windowIcon().isNull());

    // Collects every label's text, so the check below does not depend on layout order.
    QStringList labels;
    for (QLabel* l : dlg.findChildren<QLabel*>()) labels << l->text();
    for (const char* t : {"件名", "時間", "場所", "詳細", "分後"}) EXPECT_TRUE(labels.contains(QString(t))) << t;
    EXPECT_EQ(Child<QPushButton>("snoozeButton")->text(), QString("再通知"));

    // Digits only, right-aligned.
    QLineEdit* snooze = Child("snoozeEdit");
    EXPECT_TRUE(snooze->alignment() & Qt::AlignRight);
    QString typed = "1a";
    int pos = 0;
    // validate takes its text and position by reference, hence the non-const typed and pos. The
    // "-1" case shows that a minus sign is refused.
    EXPECT_EQ(snooze->validator()->validate(typed, pos), QValidator::Invalid);
    typed = "-1";
    EXPECT_EQ(snooze->validator()->validate(typed, pos), QValidator::Invalid);

    // OK in the bottom right corner.
    QPushButton* ok = Child<QPushButton>("okButton");
    EXPECT_EQ(ok->text(), QString("OK"));
    EXPECT_TRUE(ok->isDefault());
    // Lying within 30 pixels of the right and bottom edges counts as the corner.
    const QRect r = ok->geometry();
    EXPECT_GT(r.right(), dlg.width() - 30);
    EXPECT_GT(r.bottom(), dlg.height() - 30);
    // Saves a screenshot only when VEL_GRAB_DIR is set. The result of the test does not depend on
    // it.
    if (const QByteArray dir = qgetenv("VEL_GRAB_DIR"); !dir.isEmpty())
        dlg.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath("AlarmNotifyDlg.png"));
}

// For each row the test sets the field and clicks snooze. It then checks four things: the waiter
// got exactly one call with the milliseconds, the dialog was hidden during that wait,
// SnoozeMinutes took the parsed number, and the sound played once before the dialog came back with
// its texts.
TEST_F(NotifyDialog, SnoozeWaitsTheFieldsMinutesThenSoundsAndShowsAgain) {
    struct Case {
        const char* field;
        std::int64_t expectedMs;
        int expectedMinutes;
    };
    // 2147483647 minutes is 128849018820000 ms, far past a 32-bit int, so the product needs 64
    // bits. -3 keeps SnoozeMinutes at -3 but waits 0. An empty field or a value beyond an int
    // parses as no number, giving 0 for both.
    const Case cases[] = {
        {"1", 60000, 1},
        {"0", 0, 0},
        {"", 0, 0},                                                // no number
        {"-3", 0, -3},                                             // negative waits nothing
        {"2147483647", std::int64_t{2147483647} * 60000, INT32_MAX},  // 64-bit product
        {"99999999999", 0, 0},                                     // beyond an int: no number
    };
    for (const Case& c : cases) {
        waits.clear();
        sounds = 0;
        Child("snoozeEdit")->setText(c.field);
        bool hiddenWhileWaiting = false;
        // Replaces the waiter for each row so it can see the dialog's visibility at the moment of
        // waiting.
        dlg.SetWaiter([&](std::int64_t ms) {
            waits.push_back(ms);
            hiddenWhileWaiting = !dlg.isVisible();
        });
        Child<QPushButton>("snoozeButton")->click();
        ASSERT_EQ(waits.size(), 1u) << c.field;
        EXPECT_EQ(waits[0], c.expectedMs) << c.field;
        EXPECT_TRUE(hiddenWhileWaiting) << c.field;
        EXPECT_EQ(dlg.SnoozeMinutes, c.expectedMinutes) << c.field;
        EXPECT_EQ(sounds, 1) << c.field;
        EXPECT_TRUE(dlg.isVisible()) << c.field;
        EXPECT_EQ(Text("subjectEdit"), QString("定例会議")) << c.field;
    }
}

// Uses BlockFor instead of a recorder. With 0 minutes the click must still return within a second,
// with the texts unchanged.
TEST_F(NotifyDialog, SnoozeZeroComesBackAtOnceWithTheSameTexts) {
    dlg.SetWaiter(BlockFor);
    Child("snoozeEdit")->setText("0");
    QElapsedTimer clock;
    clock.start();
    Child<QPushButton>("snoozeButton")->click();
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(Text("subjectEdit"), QString("定例会議"));
    EXPECT_EQ(Text("timeEdit"), QString("2005/08/20 10:00:00 - 2005/08/20 11:00:00"));
    EXPECT_EQ(Text("placeEdit"), QString("第2会議室"));
    EXPECT_EQ(Child<QPlainTextEdit>("descEdit")->toPlainText(), QString("議題:\n予算"));
}

// The watcher starts before the click because the warning box is modal and the click blocks until
// it closes. The watcher's timer fires inside that nested loop, reads the text and accepts the
// box. The dialog is passed as except, so it is not taken for the warning.
TEST_F(NotifyDialog, OkWithoutANumberWarnsAndStays) {
    QSignalSpy finished(&dlg, &QDialog::finished);
    Child("snoozeEdit")->setText("");
    QString message;
    test::ModalWatcher watcher(
        [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // An ASSERT inside the lambda only ends the lambda, not the test.
            ASSERT_NE(box, nullptr);
            message = box->text();
            box->accept();
        },
        &dlg);
    Child<QPushButton>("okButton")->click();
    EXPECT_TRUE(watcher.Seen());
    EXPECT_EQ(message, QString("Please enter an integer."));
    EXPECT_TRUE(dlg.isVisible());
    // No finished signal means OK neither accepted nor rejected the dialog.
    EXPECT_EQ(finished.count(), 0);
}

TEST_F(NotifyDialog, OkWithANumberCloses) {
    QSignalSpy finished(&dlg, &QDialog::finished);
    Child("snoozeEdit")->setText("12");
    Child<QPushButton>("okButton")->click();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
    EXPECT_EQ(dlg.SnoozeMinutes, 12);
    EXPECT_FALSE(dlg.isVisible());
}

// Escape rejects without reading the field: SnoozeMinutes keeps its initial 5 though 9 was typed.
// The dialog is then shown again so that close() can be checked, and that must give a second
// finished signal.
TEST_F(NotifyDialog, EscAndTheCloseBoxEndWithoutReadingBack) {
    QSignalSpy finished(&dlg, &QDialog::finished);
    Child("snoozeEdit")->setText("9");
    QTest::keyClick(&dlg, Qt::Key_Escape);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);
    EXPECT_EQ(dlg.SnoozeMinutes, 5);

    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.close();
    EXPECT_EQ(finished.count(), 2);
    EXPECT_FALSE(dlg.isVisible());
}

// The about command is reached through the window's actions, shown as its context menu. The test
// pins the action's data value as well as its text.
TEST_F(NotifyDialog, AboutBoxFromTheContextMenu) {
    EXPECT_EQ(dlg.contextMenuPolicy(), Qt::ActionsContextMenu);
    QAction* about = dlg.AboutAction();
    ASSERT_TRUE(dlg.actions().contains(about));
    EXPECT_EQ(about->text(), QString("バージョン情報 VelAlarm(&A)..."));
    EXPECT_EQ(about->data().toInt(), 16);

    QString caption;
    QStringList texts;
    bool hasIcon = false;
    // trigger() opens the about box modally. The watcher gathers its caption, the non-empty label
    // texts and whether any label holds a pixmap, then clicks okButton to end the nested loop.
    test::ModalWatcher watcher(
        [&](QWidget* w) {
            caption = w->windowTitle();
            for (QLabel* l : w->findChildren<QLabel*>()) {
                if (!l->text().isEmpty()) texts << l->text();
                if (!l->pixmap().isNull()) hasIcon = true;
            }
            if (const QByteArray dir = qgetenv("VEL_GRAB_DIR"); !dir.isEmpty())
                w->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath("AlarmAboutDlg.png"));
            auto* ok = w->findChild<QPushButton*>("okButton");
            ASSERT_NE(ok, nullptr);
            texts << ok->text();
            ok->click();
        },
        &dlg);
    about->trigger();
    EXPECT_TRUE(watcher.Seen());
    EXPECT_EQ(caption, QString("Velmoraのバージョン情報"));
    // The button's text is appended after the labels, so the expected list ends with "OK".
    EXPECT_EQ(texts, QStringList({"VelAlarm Version 1.0", "OK"}));
    EXPECT_TRUE(hasIcon);
}

// Not part of the fixture: it takes the AlarmApp that the test main created. As in the parser
// table, the "stray" argument before the first flag is ignored.
TEST(AlarmAppStart, InitInstanceShowsTheCommandLineTexts) {
    auto* app = qobject_cast<AlarmApp*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(app->InitInstance({"AlarmPopup.exe", "stray", "-S", "打合せ", "-T", "2005/08/20 - 2005/08/20 23:59:59",
                                   "-P", "本社", "-D", "資料持参"}));
    AlarmNotifyDlg* dlg = app->MainDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->findChild<QLineEdit*>("subjectEdit")->text(), QString("打合せ"));
    EXPECT_EQ(dlg->findChild<QLineEdit*>("timeEdit")->text(), QString("2005/08/20 - 2005/08/20 23:59:59"));
    EXPECT_EQ(dlg->findChild<QLineEdit*>("placeEdit")->text(), QString("本社"));
    EXPECT_EQ(dlg->findChild<QPlainTextEdit*>("descEdit")->toPlainText(), QString("資料持参"));
    EXPECT_EQ(dlg->findChild<QLineEdit*>("snoozeEdit")->text(), QString("5"));
    // Closes the main dialog again before the test ends.
    dlg->reject();
}

}  // namespace
}  // namespace vel
