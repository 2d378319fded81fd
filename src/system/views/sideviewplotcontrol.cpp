/*
 * Lays out the link button and the section list and decides when the list follows the editors. The
 * edited object is remembered whether or not the view is linked; while linked, its row is selected
 * as soon as it exists. A change of the selected row, by hand or by program, is announced through
 * planeSelected, after which the current section can be asked for as a loudspeaker system or a
 * listener position.
 */
#include "system/views/sideviewplotcontrol.h"

#include "modelgui/palette.h"
#include "system/model/listenerposition.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/scenariodbmanager.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

// Holds plain pointers to the widgets. They are children of the control, or its layout, and go
// with it, not with this object.
class Ui_SideViewPlotControl
{
public:
    void setupUi(QWidget *control);
    void retranslateUi(QWidget *control);

    QHBoxLayout *horizontalLayout;
    QPushButton *linkButton;
    QComboBox *planeSelector;
};

void Ui_SideViewPlotControl::setupUi(QWidget *control)
{
    if (control->objectName().isEmpty())
        control->setObjectName(QStringLiteral("SideViewPlotControl"));
    control->resize(206, 41);
    horizontalLayout = new QHBoxLayout(control);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // The layout keeps the control at its size hint, so the size set above does not last.
    horizontalLayout->setSizeConstraint(QLayout::SetFixedSize);
    linkButton = new QPushButton(control);
    linkButton->setObjectName(QStringLiteral("linkButton"));
    linkButton->setIcon(Palette::makeIcon(QStringLiteral("basic-link32"), Palette::DarkIcon));
    linkButton->setCheckable(true);
    // Linked from the start. No slot is connected to the button yet, so nothing reacts to this.
    linkButton->setChecked(true);
    horizontalLayout->addWidget(linkButton);
    planeSelector = new QComboBox(control);
    planeSelector->setObjectName(QStringLiteral("planeSelector"));
    QSizePolicy policy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    planeSelector->setSizePolicy(policy);
    planeSelector->setMinimumWidth(150);
    planeSelector->setMaximumWidth(150);
    planeSelector->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    horizontalLayout->addWidget(planeSelector);
    retranslateUi(control);
}

void Ui_SideViewPlotControl::retranslateUi(QWidget *control)
{
    control->setWindowTitle(SideViewPlotControl::tr("Form"));
    linkButton->setToolTip(SideViewPlotControl::tr("Link view to currently edited object"));
    linkButton->setText(QString());
}

SideViewPlotControl::SideViewPlotControl(ScenarioDbManager *manager, QWidget *parent)
    : PlotControl(parent)
    , m_ui(std::make_unique<Ui_SideViewPlotControl>())
    , m_objectsModel(new SideViewObjectsModel(manager->devicesModel(), manager->listenerObjectsModel(), this))
{
    m_ui->setupUi(this);
    // The model is set before the connections are made: the combo box may select its first row
    // here, and that is not announced as a choice of section.
    m_ui->planeSelector->setModel(m_objectsModel);
    connect(m_ui->linkButton, &QPushButton::toggled, this, &SideViewPlotControl::updateLinkedObject);
    // Qt sends activated only for a choice by the user, while currentIndexChanged also comes from
    // setCurrentIndex. This is why following the edited object changes the section without
    // breaking the link.
    connect(m_ui->planeSelector, QOverload<int>::of(&QComboBox::activated), this,
            &SideViewPlotControl::onPlaneSelectorActivated);
    connect(m_ui->planeSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SideViewPlotControl::planeSelected);
    // The editors learn of a new or reloaded object before this list has its row, and may have shown it already.
    connect(m_objectsModel, &QAbstractItemModel::rowsInserted, this, &SideViewPlotControl::updateLinkedObject);
    connect(m_objectsModel, &QAbstractItemModel::modelReset, this, &SideViewPlotControl::updateLinkedObject);
}

// Defined here because the unique pointer needs the complete user interface class to delete it.
SideViewPlotControl::~SideViewPlotControl() = default;

// An object without a row, such as null or an audience area, leaves the selection as it is.
void SideViewPlotControl::selectRowOf(const AbstractPersistentObject *object)
{
    const int row = m_objectsModel->rowForObject(object);
    if (row >= 0)
        m_ui->planeSelector->setCurrentIndex(row);
}

void SideViewPlotControl::notifyCurrentObjectChangedInEditor(const AbstractPersistentObject *object)
{
    // Remembered even while unlinked, so that switching the link on again goes straight to the
    // object now being edited.
    m_editedObject = object;
    if (isLinked())
        selectRowOf(object);
}

void SideViewPlotControl::updateLinkedObject()
{
    // If the object has been deleted, the guarded pointer is null and the selection stays.
    if (isLinked())
        selectRowOf(m_editedObject.data());
}

void SideViewPlotControl::onPlaneSelectorActivated()
{
    // This also sends toggled, but updateLinkedObject then finds the view unlinked and does
    // nothing.
    m_ui->linkButton->setChecked(false);
}

SideViewObjectsModel::SectionType SideViewPlotControl::sectionType() const
{
    return m_objectsModel->sectionTypeForRow(m_ui->planeSelector->currentIndex());
}

LoudspeakerSystemObject *SideViewPlotControl::currentLoudspeakerSystem() const
{
    if (sectionType() != SideViewObjectsModel::SpeakerSection)
        return nullptr;
    // The row can hold another kind of device as far as the type system knows, so the cast is
    // checked and gives null on a mismatch.
    return qobject_cast<LoudspeakerSystemObject *>(m_objectsModel->objectForRow(m_ui->planeSelector->currentIndex()));
}

ListenerPosition *SideViewPlotControl::currentListenerPosition() const
{
    if (sectionType() != SideViewObjectsModel::ListenerSection)
        return nullptr;
    return qobject_cast<ListenerPosition *>(m_objectsModel->objectForRow(m_ui->planeSelector->currentIndex()));
}

bool SideViewPlotControl::isLinked() const
{
    return m_ui->linkButton->isChecked();
}
