// Included ahead of every test file (see tests/CMakeLists.txt): what nearly all of them use.
#pragma once

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QtTest/QSignalSpy>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QVector>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtCore/QPointer>
#include <QtCore/QSharedPointer>
#include <QtCore/QDebug>
#include <QtCore/QTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QCoreApplication>

#include <functional>
#include <memory>
#include <optional>
#include <vector>
