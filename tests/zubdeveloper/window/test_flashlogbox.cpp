/*
 * Drives the flash log dialog through successful, failed and cancelled runs and checks its text,
 * its button and what reaches the chip file. A test calls start() first, which builds the project,
 * then the preset manager on it, then the dialog on the manager. It then either feeds the dialog
 * by hand with appendToLog() and allowClosing(), or lets runUntilFinished() execute it, so that
 * the output comes from the program in the tool folder by way of the manager. The dialog works on
 * a plain pointer to the manager and is therefore destroyed before it.
 */
#include "zubdeveloper/project/flashtoolfixture.h"
#include "zubdeveloper/project/presetmanagerfixture.h"

#include "zubdeveloper/project/flashprogrammer.h"
#include "zubdeveloper/window/flashlogbox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

namespace {

using namespace ProjectDb;

class FlashLogBoxTest : public PresetManagerFixture
{
protected:
    void SetUp() override
    {
        PresetManagerFixture::SetUp();
        // A fatal failure in SetUp() keeps the test body from running, so no test works with an
        // incomplete tool folder.
        ASSERT_TRUE(tools.isReady());
    }

    void start()
    {
        project = openWorking();
        project->setDeviceTypeId(AmplifierType);
        manager = std::make_unique<PresetManager>(&ApplicationRepository::repository(), project.get(),
                                                  FlashToolFolder::ChipMbit);
        // The programs of a run are looked up through this locator, so a test can replace one with
        // installProgram() after start().
        manager->setFlashToolLocator(tools.locator());
        select(0);
        // A FIR design still pending would hold back the image and with it the start of the
        // programmer.
        ASSERT_TRUE(firsComplete());
        box = std::make_unique<FlashLogBox>(manager.get());
    }

    void TearDown() override
    {
        box.reset();
        PresetManagerFixture::TearDown();
    }

    // Runs the dialog as the window does; onShown runs once it is up, the dialog is closed once it has finished.
    int runUntilFinished(const std::function<void()> &onShown = nullptr)
    {
        // The timer fires every 5 ms, so the flag is what limits onShown to a single call.
        bool shownOnce = false;
        QTimer poll;
        // exec() blocks in its own event loop, so whatever happens to the open dialog has to be
        // started from a timer inside that loop.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!box->isVisible())
                return;
            if (!shownOnce && onShown) {
                shownOnce = true;
                onShown();
            }
            // Before the end the same button cancels, so it is clicked only once the dialog
            // reports that it has finished. Without this click exec() would not return after a
            // normal run.
            if (box->isFinished())
                box->button()->click();
        });
        poll.start(5);
        return box->exec();
    }

    QString lastParagraph() const
    {
        const QStringList lines = box->logView()->toPlainText().split(QLatin1Char('\n'));
        return lines.last();
    }

    FlashToolFolder tools;
    std::unique_ptr<FlashLogBox> box;
};

struct EndCase
{
    // Passed to allowClosing(): 0 for success, an exit code of the programmer, or one of the
    // FlashProgrammer values.
    int code;
    QString endLine;
};

TEST_F(FlashLogBoxTest, EveryEndIsReportedInOneLineAndTurnsTheButtonIntoClose)
{
    start();
    const QString hint = QStringLiteral("please use the option Upload Designer Project in the Device Menu inside the %1 "
                                        "Manager window.")
                             .arg(QCoreApplication::applicationName());
    // Exit codes are expected in hexadecimal: 0x2a appears as "2a" after six spaces of padding,
    // not as 42.
    const QList<EndCase> cases {
        {0, QStringLiteral("Flash finished successfully.")},
        // The code right-aligned in eight places stays so in the rich text.
        {1, QStringLiteral("Flash exited with error code        1.")},
        {0x2a, QStringLiteral("Flash exited with error code       2a.")},
        {FlashProgrammer::Failed, QStringLiteral("Failed to flash device.")},
        {FlashProgrammer::Aborted, QStringLiteral("Flashing was cancelled.")},
    };
    for (const EndCase &c : cases) {
        // Each case needs a dialog that has not ended yet, and the spy below must watch this new
        // one.
        box = std::make_unique<FlashLogBox>(manager.get());
        QSignalSpy cancels(box.get(), &FlashLogBox::cancelRequested);
        EXPECT_EQ(box->button()->text(), QStringLiteral("Cancel"));
        box->appendToLog(QStringLiteral("output\n"));
        box->allowClosing(c.code);
        const QString text = box->logView()->toPlainText();
        EXPECT_TRUE(text.startsWith(QStringLiteral("output\n"))) << text.toStdString();
        // Skips the seven characters of "output\n", so the end line is looked for behind the
        // earlier output and not in place of it.
        EXPECT_TRUE(text.mid(7).trimmed().startsWith(c.endLine)) << c.code << text.toStdString();
        EXPECT_EQ(text.contains(hint), c.code > 0) << c.code;
        EXPECT_EQ(box->button()->text(), QStringLiteral("Close"));
        // The button now only closes.
        box->show();
        // The dialog was shown just before, as a dialog that was never shown would pass the check
        // for invisibility without closing.
        box->button()->click();
        EXPECT_FALSE(box->isVisible()) << c.code;
        EXPECT_EQ(cancels.count(), 0) << c.code;
    }
}

TEST_F(FlashLogBoxTest, ChunksAreJoinedAsTheyArrive)
{
    start();
    // The pieces break in the middle of lines. Appending each as a paragraph of its own would put
    // "... done" on a new line; only the line break within the second piece may show.
    box->appendToLog(QStringLiteral("Erasing"));
    box->appendToLog(QStringLiteral("... done\nWriting"));
    box->appendToLog(QStringLiteral(" 50%"));
    EXPECT_EQ(box->logView()->toPlainText(), QStringLiteral("Erasing... done\nWriting 50%"));
}

TEST_F(FlashLogBoxTest, AZeroByteInTheOutputLosesNothingAfterIt)
{
    start();
    // One write: what follows the zero byte arrives in the same piece of output.
    ASSERT_TRUE(
        tools.installProgram(QStringLiteral("flashrom"),
                             "#!/bin/bash\nprintf 'Found chip\\0 \"W25X40\"\\nErasing and writing flash chip... "
                             "Erase/write done.\\nVerifying flash... VERIFIED.\\n'\n"));
    // The script's printf turns \0 into a real zero byte between "chip" and the space. The log is
    // expected to drop just that byte, giving "Found chip" directly followed by the space and the
    // quoted name.
    runUntilFinished();
    const QString text = box->logView()->toPlainText();
    EXPECT_TRUE(
        text.contains(QLatin1String("Found chip \"W25X40\"\nErasing and writing flash chip... Erase/write done.\n"
                                    "Verifying flash... VERIFIED.\n")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QLatin1String("Flash finished successfully."))) << text.toStdString();
}

TEST_F(FlashLogBoxTest, WhileRunningNeitherEscapeNorClosingEndsTheDialog)
{
    start();
    box->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent straight to the dialog, so the result does not depend on which window has the keyboard
    // focus.
    QCoreApplication::sendEvent(box.get(), &escape);
    box->close();
    box->reject();
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->windowFlags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(box->windowFlags().testFlag(Qt::WindowCloseButtonHint));

    // Shows that Escape was held back by the running state alone: the same event now closes the
    // dialog.
    box->allowClosing(0);
    QCoreApplication::sendEvent(box.get(), &escape);
    EXPECT_FALSE(box->isVisible());
}

// Return or Enter, pressed while the programmer writes (to dismiss what looks like a message), must not cancel the
// flash, which would leave the module half written; after the end they close the dialog.
TEST_F(FlashLogBoxTest, ReturnCancelsNothingWhileRunningAndClosesAfterTheEnd)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        start();
        QSignalSpy cancels(box.get(), &FlashLogBox::cancelRequested);
        box->show();
        // There is no focus widget without an active window, and press() needs one.
        QApplication::setActiveWindow(box.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(box.get()));
        // The assertion inside leaves only the lambda, so the callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        const auto press = [key] {
            QWidget *focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            QTest::keyClick(focus, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        };

        ASSERT_NO_FATAL_FAILURE(press());
        EXPECT_EQ(cancels.count(), 0) << key;
        EXPECT_TRUE(box->isVisible()) << key;

        box->allowClosing(0);
        ASSERT_NO_FATAL_FAILURE(press());
        EXPECT_FALSE(box->isVisible()) << key;
        EXPECT_EQ(cancels.count(), 0) << key;
        // Torn down from the dialog to the project, as each works on a pointer to the next, before
        // start() builds them anew for the second key.
        box.reset();
        manager.reset();
        project.reset();
    }
}

TEST_F(FlashLogBoxTest, ARunWritesTheModuleAndShowsTheProgrammersOutput)
{
    start();
    runUntilFinished();
    const QString text = box->logView()->toPlainText();
    EXPECT_TRUE(text.startsWith(QLatin1String("Starting to flash device..."))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QLatin1String("Flash finished successfully."))) << text.toStdString();
    // Compares the offsets 0x100 to 0x1ff. A shorter chip file fails too, since mid() then returns
    // fewer bytes.
    EXPECT_EQ(tools.read(QStringLiteral("chip.bin")).mid(0x100, 0x100), QByteArray(0x100, '\x12'));
}

TEST_F(FlashLogBoxTest, CancelKillsARunningProgrammer)
{
    start();
    // With exec the sleep takes over the process of the shell. Otherwise the kill would hit the
    // shell and leave the sleep running with the output still open.
    ASSERT_TRUE(tools.installProgram(QStringLiteral("flashrom"), "#!/bin/bash\necho ready\nexec sleep 60\n"));
    QObject::connect(manager.get(), &PresetManager::logOutputAvailable, box.get(), [this](const QString &text) {
        // Waits for output as the proof that the programmer is running. The click is queued, so it
        // does not cancel from within the manager's signal.
        if (text.contains(QLatin1String("ready")))
            QTimer::singleShot(0, box->button(), &QPushButton::click);
    });
    QSignalSpy finished(manager.get(), &PresetManager::flashProjectFinished);
    runUntilFinished();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), FlashProgrammer::Aborted);
    EXPECT_TRUE(box->logView()->toPlainText().endsWith(QLatin1String("Flashing was cancelled.")));
}

TEST_F(FlashLogBoxTest, ACancelBeforeTheProgrammerStartsKeepsItFromStarting)
{
    start();
    // The image waits for the FIR design of a pending edit, so the programmer has not started when Cancel comes.
    startDesign();
    working()->writeValue(gain(0), -6.0);
    QSignalSpy finished(manager.get(), &PresetManager::flashProjectFinished);
    runUntilFinished([this] {
        // If the flash were not under way yet, the click would not test a cancel during the wait
        // for the image.
        ASSERT_TRUE(manager->isFlashing());
        box->button()->click();
    });
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), FlashProgrammer::Aborted);
    // No arguments file and a chip still filled with 0xff together show that the programmer was
    // not run.
    EXPECT_FALSE(QFile::exists(tools.path(QStringLiteral("flashrom.args"))));
    EXPECT_EQ(tools.read(QStringLiteral("chip.bin")), QByteArray(FlashToolFolder::ChipSize, '\xff'));
    EXPECT_FALSE(manager->isFlashing());

    // The next run is not affected by the earlier cancel.
    box = std::make_unique<FlashLogBox>(manager.get());
    // Uses the same manager again, so a cancel request left over in it would end this run too.
    runUntilFinished();
    EXPECT_TRUE(box->logView()->toPlainText().endsWith(QLatin1String("Flash finished successfully.")));
}

} // namespace
