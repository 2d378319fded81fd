#pragma once

// A local preset library in a temporary folder, over preset files written by the preset writer.

#include "modelgui/devicenamerepo.h"
#include "modelgui/localpresetlibrary.h"
#include "preset/devicepreset.h"
#include "presetlogic/applicationrepository.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

// Names a type by its id and the units it was asked with, and keeps what it was asked.
class RecordingNameRepo : public DeviceNameRepo
{
public:
    QString deviceName(int presetTypeId, int nUnits) const override
    {
        return QStringLiteral("%1/%2").arg(presetTypeId).arg(nUnits);
    }
};

class PresetLibraryTest : public testing::Test
{
protected:
    static constexpr int AmplifierType = 6500;
    static constexpr int UserType = 6501;

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("presets")));
    }
    void TearDown() override
    {
        library.reset();
        TestSupport::drainDeferredDeletes();
    }

    QString presetsDir() const { return home.filePath(QStringLiteral("presets")); }
    QString presetPath(const QString &fileName) const { return QDir(presetsDir()).filePath(fileName); }
    QString indexPath() const { return presetPath(QStringLiteral("index.json")); }

    static std::unique_ptr<DevicePreset> makePreset(const QString &name, int type = AmplifierType)
    {
        std::unique_ptr<DevicePreset> preset(ApplicationRepository::repository().createEmptyPreset(type));
        preset->setName(name);
        return preset;
    }
    // A preset file in the folder, modified at the given second of a fixed day.
    void writePresetFile(const QString &fileName, const QString &name, int second = 0, int type = AmplifierType)
    {
        makePreset(name, type)->saveFile(presetPath(fileName));
        QFile file(presetPath(fileName));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(12, 0, second)), QFileDevice::FileModificationTime));
    }
    void writeIndex(const QByteArray &content)
    {
        QFile file(indexPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    // The base names that the index file records.
    QStringList indexEntries() const
    {
        QFile file(indexPath());
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("<no index>")};
        QStringList result;
        for (const QJsonValue &entry : QJsonDocument::fromJson(file.readAll()).object().value("presets").toArray())
            result << entry.toObject().value("fnam").toString();
        return result;
    }
    QStringList xmlFiles() const
    {
        return QDir(presetsDir()).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    }
    void open()
    {
        library = std::make_unique<LocalPresetLibrary>(&ApplicationRepository::repository(), &names, home.path());
    }

    QTemporaryDir home;
    RecordingNameRepo names;
    std::unique_ptr<LocalPresetLibrary> library;
};
