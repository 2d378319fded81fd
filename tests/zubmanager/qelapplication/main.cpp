// The test program of the application object is an application object itself: one QApplication per process.
// Run with "--probe" it plays another start of the program instead (see probe.h).

#include "probe.h"

#include "zubmanager/qelapplication.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <cstring>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::strcmp(argv[1], "--probe") == 0)
        return QelAppProbe::run(argc, argv);

    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";

    // Instances leave their lock files in the temporary folder: this run's go with the run.
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/qa-XXXXXX"));
    if (tmp.isValid()) {
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        // Instances lock a file in their data folder too: the probes' folders go with the run as well.
        qputenv("HOME", QFile::encodeName(tmp.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path() + QStringLiteral("/share")));
    }

    // Every test runs in a process of its own (and in parallel): a name of its own keeps the instances apart.
    const QString appName = QStringLiteral("QuorlinTests-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QelApplication app(QStringLiteral("ZENK"), appName, argc, argv);
    return RUN_ALL_TESTS();
}
