/*
 * Shows a cluster's components as a column of rows and keeps them in step with the system.
 * setObject takes the system, listens to its changes and has resetComponentsBoxes build one row
 * per component; a new system type or base setup rebuilds them all. Each row ties its widgets to
 * its component through its own connector, while the editor's connector serves the total weight.
 * The tilt box belongs to the editor but is bound through the first row.
 */
#include "system/views/clustercomponenteditor.h"

#include "modelgui/cautiouscombobox.h"
#include "modelgui/cautiousdoublespinbox.h"
#include "system/library/speakersystemdescription.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/views/componentwidgets.h"
#include "system/views/widgetmodelconnector.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

ClusterComponentEditor::ClusterComponentEditorLine::ClusterComponentEditorLine(ClusterComponentEditor *editor,
                                                                               LoudspeakerComponentObject *component)
    : m_container(new QWidget)
    , m_gainBox(new CautiousDoubleSpinBox(m_container))
    , m_filterSelector(new CautiousComboBox(m_container))
    , m_typeField(new QLineEdit(m_container))
    , m_component(component)
    , m_binder(new WidgetModelConnector(editor))
{
    ComponentWidgets::setUpGainBox(m_gainBox);
    m_typeField->setReadOnly(true);
    m_typeField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_typeField);
    layout->addWidget(m_filterSelector);
    layout->addWidget(m_gainBox);
    // Fills the selector before the binder below is attached to it, so the entries exist when the
    // component's setting is to be shown.
    updateFilterSelection();
    updateGainBoxVisibility();
    m_binder->add(QStringLiteral("calc.component_type_string"), m_typeField);
    m_binder->add(QStringLiteral("gain"), m_gainBox);
    m_binder->add(QStringLiteral("filter_setting"), m_filterSelector);
    m_binder->setObject(component);
    m_binder->updateUi();
}

ClusterComponentEditor::ClusterComponentEditorLine::~ClusterComponentEditorLine()
{
    // The binder goes at once, while the widgets it was given still exist. The container and its
    // child widgets wait for the event loop, so a signal handler of theirs that is still running
    // can return first.
    delete m_binder;
    m_container->deleteLater();
}

void ClusterComponentEditor::ClusterComponentEditorLine::updateFilterSelection()
{
    ComponentWidgets::updateFilterSelection(m_filterSelector, m_component.data());
}

void ClusterComponentEditor::ClusterComponentEditorLine::updateGainBoxVisibility()
{
    // Hidden for a component of another category and when there is no component.
    m_gainBox->setVisible(m_component && m_component->category() == LoudspeakerComponentObject::Speaker);
}

ClusterComponentEditor::ClusterComponentEditor(QWidget *parent)
    : QWidget(parent)
    , m_weightBox(new QDoubleSpinBox(this))
    , m_tiltBox(new CautiousDoubleSpinBox(this))
    , m_tiltLabel(new QLabel(tr("Tilt"), this))
    , m_componentsLayout(new QVBoxLayout)
    , m_binder(new WidgetModelConnector(this))
{
    ComponentWidgets::setUpWeightBox(m_weightBox);
    ComponentWidgets::setUpAngleBox(m_tiltBox);
    m_componentsLayout->setContentsMargins(0, 6, 0, 0);

    auto *grid = new QGridLayout;
    grid->addWidget(m_tiltLabel, 0, 0);
    grid->addWidget(m_tiltBox, 0, 1);
    grid->addWidget(new QLabel(tr("Weight"), this), 0, 2);
    grid->addWidget(m_weightBox, 0, 3);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->addWidget(new QLabel(tr("<h3>Components</h3>"), this));
    main->addLayout(grid);
    main->addLayout(m_componentsLayout);
    // The tilt box is not added here: the mount angle is a property of a component, not of the
    // system.
    m_binder->add(QStringLiteral("calc.weight"), m_weightBox);
}

ClusterComponentEditor::~ClusterComponentEditor()
{
    // Each binder is a child of the editor but is deleted by its row, so the rows must go before
    // QWidget deletes the children.
    m_rows.clear();
}

void ClusterComponentEditor::setObject(LoudspeakerSystemObject *system)
{
    if ((system && system == m_system.data()) || (!system && m_system.isNull()))
        return;
    // Without this the previous system's changes would go on rebuilding the rows of the new one.
    if (m_system)
        disconnect(m_system, nullptr, this, nullptr);
    m_system = system;
    if (system)
        connect(system, &AbstractPersistentObject::somethingChanged, this,
                &ClusterComponentEditor::onSystemObjectChanged);
    resetComponentsBoxes();
    m_binder->setObject(system);
    m_binder->updateUi();
}

void ClusterComponentEditor::onSystemObjectChanged(const QString &key)
{
    // Only these two keys rebuild the rows, and only while the system is a cluster; other changes
    // leave them standing.
    if ((key == QLatin1String("calc.system_type") || key == QLatin1String("calc.base_setup")) && m_system
        && m_system->systemCategory() == SpeakerSystemDescription::Cluster) {
        resetComponentsBoxes();
        // New components of their own weight, which a type change does not announce.
        m_binder->updateUi();
    }
}

void ClusterComponentEditor::resetComponentsBoxes()
{
    // Rows are not reused, since each is tied for life to the component it was built with.
    while (!m_rows.empty())
        removeComponentEdit();
    if (!m_system)
        return;
    const int n = m_system->nComponents();
    // The row count doubles as the index of the next component: with n = 3, components 0, 1 and 2
    // are added in turn.
    while (rowCount() < n)
        addComponentEdit();
    m_tiltLabel->setVisible(n == 1);
    m_tiltBox->setVisible(n == 1);
    if (n == 1) {
        // Borrowing the row's binder ties the tilt to the only component, and the binding ends
        // with the row. The row's constructor has already run its updateUi, so the added box needs
        // its own update.
        WidgetModelConnector *binder = m_rows.front()->binder();
        binder->add(QStringLiteral("mount_angle"), m_tiltBox);
        binder->updateUiWidget(m_tiltBox);
    }
}

void ClusterComponentEditor::addComponentEdit()
{
    auto row = std::make_unique<ClusterComponentEditorLine>(this, m_system->component(rowCount()));
    m_componentsLayout->addWidget(row->containerWidget());
    // The move empties row, so its container has to be put into the layout before this.
    m_rows.push_back(std::move(row));
}

void ClusterComponentEditor::removeComponentEdit()
{
    // The row's destructor deletes the container only later, so it is taken out of the layout here
    // to give up its place at once.
    m_componentsLayout->removeWidget(m_rows.back()->containerWidget());
    m_rows.pop_back();
}
