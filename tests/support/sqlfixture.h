#pragma once

#include "support/sqlstatementcounter.h"

#include <QFile>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

// A SQLite file in a temporary folder made from SQL text, open on a connection of its own.
class SqlFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(m_dir.isValid());
    }

    void TearDown() override
    {
        m_db = QSqlDatabase();
        if (!m_connection.isEmpty())
            QSqlDatabase::removeDatabase(m_connection);
        m_connection.clear();
    }

    // One of the SQL texts of tests/data/sql, with more statements after it.
    void openFixture(const QString &name, const QString &moreSql = QString())
    {
        QFile fixture(QStringLiteral(QUORLIN_TEST_DATA_DIR "/sql/") + name);
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly)) << name.toStdString();
        open(QString::fromUtf8(fixture.readAll()) + moreSql);
    }

    void open(const QString &sqlText)
    {
        m_connection = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString path = m_dir.filePath(m_connection + QStringLiteral(".db"));
        ASSERT_TRUE(makeSqliteFile(path, sqlText));
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        m_db.setDatabaseName(path);
        ASSERT_TRUE(m_db.open());
    }

    QTemporaryDir m_dir;
    QString m_connection;
    QSqlDatabase m_db;
};
