/*
 * Lets tests add listener objects by type number and read the spin boxes of a page by object name.
 * SetUp has to run first, since add works through the model that belongs to the project opened
 * there.
 */
#pragma once

#include "system/model/listenerobject.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/scenariodbfixture.h"

#include <QDoubleSpinBox>
#include <QWidget>

// A new working project to which tests add listener objects through the model, as the designer's add actions do.
class ListenerObjectFixture : public ScenarioDbFixture
{
protected:
    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        openNewProject();
        model = manager->listenerObjectsModel();
    }

    ListenerObject *add(int type)
    {
        const int id = model->addListenerObject(type);
        EXPECT_GT(id, 0) << "type" << type;
        return model->listenerObject(model->rowById(id));
    }

    static QDoubleSpinBox *box(const QWidget *page, const char *name)
    {
        auto *b = page->findChild<QDoubleSpinBox *>(QLatin1String(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    static QString shown(const QWidget *page, const char *name)
    {
        // When the box is missing, box has already failed the test; the empty string only keeps
        // null from being dereferenced.
        QDoubleSpinBox *b = box(page, name);
        return b ? b->text() : QString();
    }

    ListenerObjectsModel *model = nullptr;
};
