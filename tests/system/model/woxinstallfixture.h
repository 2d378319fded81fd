/*
 * Opens a new project for each test and supplies helpers that install speaker definitions and read
 * the resulting table. A definition document is written to an archive file, imported into the
 * library, and by default waited for until its content is read. Tests then look at the outcome
 * through files() and cell().
 */
#pragma once

#include "system/library/speakerlibrary.h"
#include "system/model/woxfilesmodel.h"

#include "scenariodbfixture.h"
#include "support/eventloop.h"
#include "system/library/speakerdefinitionfixture.h"

#include <QThreadPool>

// A new designer project over a speaker library into which definition files are installed as a user does.
class WoxInstallFixture : public ScenarioDbFixture
{
protected:
    using Def = SpeakerDefinitionFixture;

    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        openNewProject();
    }
    void TearDown() override
    {
        // Tasks still running on the global pool must end before the base class takes down what
        // they may use.
        QThreadPool::globalInstance()->waitForDone();
        ScenarioDbFixture::TearDown();
    }

    // Installs the document as the library's user would, and waits until its content is read.
    void install(const QJsonObject &document, bool expectLoaded = true)
    {
        const QString woxId = document.value("wox_id").toString();
        const QString file = path(woxId + ".source.wox");
        ASSERT_TRUE(Def::archive(document).write(file));
        ASSERT_TRUE(library->importWox(file, woxId));
        if (expectLoaded) {
            ASSERT_TRUE(TestSupport::waitUntil(
                [&] { return library->speakerLibrary()->woxDescription(woxId).loaded; }, TestSupport::WillHappenMs));
        }
    }
    // Works on a copy and renames the first component, so the document must have at least one.
    static QJsonObject named(QJsonObject document, const QString &name, const QString &componentName)
    {
        document.insert("name", name);
        QJsonArray components = document.value("speaker_components").toArray();
        QJsonObject c = components.at(0).toObject();
        c.insert("name", componentName);
        components[0] = c;
        document.insert("speaker_components", components);
        return document;
    }

    WoxFilesModel *files() const { return manager->woxFilesModel(); }
    QString cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return files()->index(row, column).data(role).toString();
    }
};
