/*
 * Edits a loudspeaker system through its first component. The weight is bound to the system and
 * the type, filter setting and tilt to the component, so two binders work side by side. A new
 * system and a changed system type take the same path: take component 0, refill both selectors,
 * hand the component to its binder, then update the widgets. The lists come before the values, so
 * that the current type and filter have an entry to be shown by.
 */
#include "system/views/singlespeakereditor.h"

#include "modelgui/cautiouscombobox.h"
#include "modelgui/cautiousdoublespinbox.h"
#include "system/library/speakerlibrary.h"
#include "system/library/speakersystemdescription.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/views/componentwidgets.h"
#include "system/views/widgetmodelconnector.h"

#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>

SingleSpeakerEditor::SingleSpeakerEditor(QWidget *parent)
    : QWidget(parent)
    , m_typeSelector(new CautiousComboBox(this))
    , m_filterSelector(new CautiousComboBox(this))
    , m_weightBox(new QDoubleSpinBox(this))
    , m_tiltBox(new CautiousDoubleSpinBox(this))
    , m_systemBinder(new WidgetModelConnector(this))
    , m_componentBinder(new WidgetModelConnector(this))
{
    ComponentWidgets::setUpWeightBox(m_weightBox);
    ComponentWidgets::setUpAngleBox(m_tiltBox);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(tr("Tilt"), this), 0, 0);
    grid->addWidget(m_tiltBox, 0, 1);
    grid->addWidget(new QLabel(tr("Weight"), this), 0, 2);
    grid->addWidget(m_weightBox, 0, 3);
    grid->addWidget(m_typeSelector, 1, 0, 1, 2);
    grid->addWidget(m_filterSelector, 1, 2, 1, 2);

    m_systemBinder->add(QStringLiteral("calc.weight"), m_weightBox);
    m_componentBinder->add(QStringLiteral("component_type"), m_typeSelector);
    m_componentBinder->add(QStringLiteral("filter_setting"), m_filterSelector);
    m_componentBinder->add(QStringLiteral("mount_angle"), m_tiltBox);
}

// The widgets and binders are children of this widget and go with it; the system and the component
// are only watched through QPointers, not owned.
SingleSpeakerEditor::~SingleSpeakerEditor() = default;

LoudspeakerComponentObject *SingleSpeakerEditor::component() const
{
    return m_component.data();
}

void SingleSpeakerEditor::takeComponent()
{
    // Component 0 may be the same object as before; without this its handler would be connected
    // twice and run twice for each type change.
    if (m_component)
        disconnect(m_component, nullptr, this, nullptr);
    m_component = m_system && m_system->nComponents() > 0 ? m_system->component(0) : nullptr;
    if (m_component) {
        // Another type has other filter settings: offer those, not the previous type's.
        connect(m_component, &AbstractPersistentObject::somethingChanged, this, [this](const QString &key) {
            if (key != QLatin1String("component_type"))
                return;
            updateFilterSelection();
            m_componentBinder->updateUi();
        });
    }
}

void SingleSpeakerEditor::setObject(LoudspeakerSystemObject *system)
{
    // Setting the same system again does nothing. A deleted system leaves the QPointer null, so a
    // new one that happens to get the old address is still taken.
    if ((system && system == m_system.data()) || (!system && m_system.isNull()))
        return;
    if (m_system)
        disconnect(m_system, nullptr, this, nullptr);
    m_system = system;
    takeComponent();
    if (m_system) {
        updateTypeSelection();
        updateFilterSelection();
        connect(system, &AbstractPersistentObject::somethingChanged, this, &SingleSpeakerEditor::onSystemObjectChanged);
    }
    m_systemBinder->setObject(system);
    m_componentBinder->setObject(m_component.data());
    m_systemBinder->updateUi();
    m_componentBinder->updateUi();
}

void SingleSpeakerEditor::updateTypeSelection()
{
    // Clearing the list and adding its first entry both move the current index; unblocked, that
    // would look to listeners like a choice by the user.
    const QSignalBlocker blocker(m_typeSelector);
    m_typeSelector->clear();
    if (!m_system)
        return;
    const SpeakerSystemDescription description = m_system->description();
    const QStringList ids = description.allowedComponentIds();
    if (ids.isEmpty())
        qCritical().noquote() << "Speaker" << QStringLiteral("\"%1\"").arg(description.displayName())
                              << "has no components defined!";
    // Without a library the id doubles as the visible text; it is the item's data in either case.
    const SpeakerLibrary *library = m_system->speakerLib();
    for (const QString &id : ids)
        m_typeSelector->addItem(library ? library->geometryForId(id).name : id, id);
}

void SingleSpeakerEditor::updateFilterSelection()
{
    ComponentWidgets::updateFilterSelection(m_filterSelector, m_component.data());
}

void SingleSpeakerEditor::onSystemObjectChanged(const QString &key)
{
    // Any other key, or a change to a type outside the single-speaker category, leaves the pane as
    // it is.
    if (key != QLatin1String("calc.system_type") || !m_system
        || m_system->systemCategory() != SpeakerSystemDescription::SingleSpeaker)
        return;
    takeComponent();
    updateTypeSelection();
    updateFilterSelection();
    m_componentBinder->setObject(m_component.data());
    m_componentBinder->updateUi();
    // A speaker of its own weight, which a type change does not announce.
    m_systemBinder->updateUi();
}
