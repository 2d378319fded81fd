#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "algo/fftbuffer.h"
#include "modelgui/plottextengine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fftw3.h>

#include <memory>

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fixtures give many tests a home of their own, where the FFT wisdom of earlier runs is missing: each of them would
// spend most of its time measuring transform plans again. The test programs share the wisdom of their common home
// instead, read before the first test; what a program learnt is merged into it at the end. Most test processes plan
// nothing new: they leave the file alone without reading it again.
class SharedFftWisdom
{
public:
    SharedFftWisdom()
        : m_path(QelAlgo::FftBuffer::wisdomFilePath())
    {
        QelAlgo::FftBuffer::loadWisdom(m_path);
        m_known = exportedWisdom();
    }
    ~SharedFftWisdom()
    {
        if (exportedWisdom() == m_known)
            return;
        QelAlgo::FftBuffer::loadWisdom(m_path);
        const QTemporaryDir dir;
        const QString merged = dir.filePath(QStringLiteral("wisdom"));
        if (QelAlgo::FftBuffer::saveWisdom(merged) && contentOf(merged) != contentOf(m_path))
            QelAlgo::FftBuffer::saveWisdom(m_path);
    }

private:
    static QByteArray exportedWisdom()
    {
        char *text = fftwf_export_wisdom_to_string();
        const QByteArray wisdom(text);
        fftwf_free(text);
        return wisdom;
    }

    const QString m_path;
    QByteArray m_known;
};

} // namespace

int main(int argc, char *argv[])
{
    // Widget tests run without a display; ctest sets this too, but test discovery runs the binary directly.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    // Tests compare the numbers that widgets show and type numbers into them in one notation, and some start the
    // application or tools as processes: the desktop's language (a decimal comma, other group separators) would turn
    // them red on a developer's machine. Every test process and what it starts runs in the C locale, with UTF-8 names;
    // a test of another locale sets it itself.
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LANGUAGE");
    // Test programs run side by side (ctest -j), and suites of other builds may run under the same home: each program
    // keeps its settings in a folder of its own, so that none reads what another saved or loses what it saved itself
    // to another's clear. Qt fixes the folder at the first use of QSettings; a fixture's own home does not move it.
    // A death test's child runs the program again and ends without cleaning up: it takes its parent's folder.
    static const char SettingsVariable[] = "QUORLIN_TEST_SETTINGS_DIR";
    std::unique_ptr<QTemporaryDir> ownSettings;
    QString settingsPath = qEnvironmentVariable(SettingsVariable);
    if (settingsPath.isEmpty()) {
        ownSettings = std::make_unique<QTemporaryDir>();
        settingsPath = ownSettings->path();
        qputenv(SettingsVariable, QFile::encodeName(settingsPath));
    }
    // A death test's child also ends without removing its temporary folders: they go below the parent's folder,
    // which the parent removes.
    for (int i = 1; i < argc; ++i) {
        if (qstrncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0) {
            const QString tmp = settingsPath + QStringLiteral("/tmp");
            QDir().mkpath(tmp);
            qputenv("TMPDIR", QFile::encodeName(tmp));
            break;
        }
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsPath);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsPath);

    ::testing::InitGoogleMock(&argc, argv);
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("ZENK"));
    QApplication::setApplicationName(QStringLiteral("QuorlinTests"));
    // As the application does at its start.
    PlotTextEngine::install();
    const SharedFftWisdom wisdom;
    return RUN_ALL_TESTS();
}
