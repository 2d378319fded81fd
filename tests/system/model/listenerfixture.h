#pragma once

#include "scenariodbfixture.h"

#include "system/model/listenerareaobject.h"
#include "system/model/listenerobject.h"
#include "system/model/listenerobjectsmodel.h"

// The listener objects model of a new working project, on its real SQLite file with foreign keys on.
class ListenerFixture : public ScenarioDbFixture
{
protected:
    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        openNewProject();
        model = manager->listenerObjectsModel();
    }

    // A new object of the type through the model; null when refused.
    ListenerObject *add(int type)
    {
        const int id = model->addListenerObject(type);
        return id < 0 ? nullptr : model->listenerObject(model->rowById(id));
    }
    template <typename Area>
    Area *addArea(int type)
    {
        return qobject_cast<Area *>(add(type));
    }
    // The geometry rows of an object as "vertex:x,y,z", by vertex.
    QStringList shapeRows(int id) const
    {
        return values(QStringLiteral("SELECT vertex_no || ':' || pos_x || ',' || pos_y || ',' || pos_z FROM "
                                     "listener_object_geometry WHERE listener_object_id=%1 ORDER BY vertex_no")
                          .arg(id));
    }
    // One statement as it is (triggers hold semicolons).
    void execStatement(const QString &sql)
    {
        QSqlQuery query(manager->database());
        ASSERT_TRUE(query.exec(sql)) << sql.toStdString();
    }
    int colourIndex() const { return stored("SELECT listener_colour_index FROM scenario").toInt(); }

    ListenerObjectsModel *model = nullptr;
};
