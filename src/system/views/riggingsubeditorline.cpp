/*
 * Fills, binds and refreshes the widgets of one row. What the lists offer is worked out from the
 * type selected in this row and in the row before it; the stored values are then shown through the
 * binder, which also connects the widgets to the component's properties. Lists therefore have to
 * be filled before the binder shows values, and the type before the angles, because the angle list
 * is read off the type selector. Rows form a chain through their previous pointer, so a change of
 * type in one row has to be passed on to the row after it.
 */
#include "system/views/riggingsubeditorline.h"

#include "modelgui/cautiouscombobox.h"
#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/modelgui.h"
#include "system/library/speakerlibrary.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/views/componentwidgets.h"
#include "system/views/riggingsubeditor.h"
#include "system/views/widgetmodelconnector.h"

#include <QDebug>
#include <QHBoxLayout>

namespace {

const QString TypeKey = QStringLiteral("component_type");

} // namespace

// A null previous row marks the first row, which gets a free angle field and a locked type. The
// container and the angle widget are created without a parent, and the row itself disposes of both
// in its destructor.
RiggingSubEditorLine::RiggingSubEditorLine(RiggingSubEditor *editor, RiggingSubEditorLine *previous,
                                           LoudspeakerComponentObject *component)
    : m_editor(editor)
    , m_previous(previous)
    , m_component(component)
    , m_container(new QWidget)
    , m_binder(new WidgetModelConnector(editor))
    , m_typeSelector(new CautiousComboBox(m_container))
    , m_gainBox(new CautiousDoubleSpinBox(m_container))
    , m_filterSelector(new CautiousComboBox(m_container))
{
    auto *layout = new QHBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_typeSelector);
    layout->addWidget(m_filterSelector);
    layout->addWidget(m_gainBox);
    m_container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_typeSelector->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    ComponentWidgets::setUpGainBox(m_gainBox);

    const QString angleKey = QStringLiteral("mount_angle");
    // The first row has no connection to a row above that could limit its angle, so it takes a
    // number; later rows choose from the angles their connection allows. Code that casts the angle
    // widget relies on this split.
    if (!previous) {
        auto *box = new CautiousDoubleSpinBox;
        ComponentWidgets::setUpAngleBox(box);
        m_angleWidget = box;
        m_binder->add(angleKey, box);
    } else {
        auto *box = new CautiousComboBox;
        m_angleWidget = box;
        m_binder->add(angleKey, static_cast<QComboBox *>(box));
    }

    // The lists are filled before the binder gets its object, so that the stored values find their
    // entries at the first refresh.
    updateFilterSelection();
    updateGainBoxVisibility();
    updateTypeSelection();
    if (previous)
        updateAngleSelection();

    ModelGui::dataBox(m_typeSelector);
    m_binder->customSetters.insert(m_typeSelector, [this](QWidget *widget, const QVariant &value) {
        // What may be chosen first, then what is stored.
        updateTypeSelection();
        ModelGui::setDataOnBox(widget, value);
    });
    // The item's data is reported, which is the component id, and not the text, which may be the
    // library's display name.
    m_binder->addInternal(TypeKey, m_typeSelector, QOverload<int>::of(&QComboBox::currentIndexChanged),
                          [](const QWidget *w) { return static_cast<const QComboBox *>(w)->currentData(); });
    m_binder->add(QStringLiteral("gain"), static_cast<QDoubleSpinBox *>(m_gainBox));
    m_binder->add(QStringLiteral("filter_setting"), static_cast<QComboBox *>(m_filterSelector));
    m_binder->setObject(component);
    m_binder->updateUi();
    refreshAngles();
}

void RiggingSubEditorLine::refreshAngles()
{
    // The angle list follows the type selector, which shows the stored type only after the refresh.
    if (!m_previous)
        return;
    updateAngleSelection();
    m_binder->updateUiWidget(m_angleWidget);
}

RiggingSubEditorLine::~RiggingSubEditorLine()
{
    // The binder goes at once, while the widgets it refers to still exist; these wait for the
    // event loop, so a signal one of them is just sending can finish first.
    delete m_binder;
    m_container->deleteLater();
    m_angleWidget->deleteLater();
}

LoudspeakerComponentObject *RiggingSubEditorLine::component() const
{
    return m_component.data();
}

void RiggingSubEditorLine::notifyThisTypeChanged()
{
    // The filter list and the gain field depend on the component, the angle list on the type
    // selector. The selector may still show the old type here, hence the second pass over the
    // angles after the refresh.
    updateFilterSelection();
    updateGainBoxVisibility();
    if (m_previous)
        updateAngleSelection();
    m_binder->updateUi();
    refreshAngles();
}

// A new type in the row before changes which types may follow it as well as the angles, so both
// lists are rebuilt here, types first.
void RiggingSubEditorLine::notifyPreviousTypeChanged()
{
    updateTypeSelection();
    updateAngleSelection();
    m_binder->updateUi();
    refreshAngles();
}

void RiggingSubEditorLine::forceUpdateTypeSelector()
{
    updateTypeSelection();
    m_binder->updateUi();
}

void RiggingSubEditorLine::updateTypeSelection()
{
    // Clearing and refilling moves the current index. Without the blocker the binder would take
    // each move for a choice and could write it to the component.
    const QSignalBlocker blocker(m_typeSelector);
    m_typeSelector->clear();
    const SpeakerSystemDescription description = m_editor->systemDescription();
    QStringList candidates = description.allowedComponentIds() + description.frameIds;
    if (candidates.isEmpty())
        qCritical().noquote() << "Speaker" << QStringLiteral("\"%1\"").arg(description.displayName())
                              << "has no components defined!";
    // Only types that the previous row's type accepts are kept, in the order of the description:
    // candidates A, B, F with F and B allowed give B, F. If the previous row has lost its
    // component, nothing is left to choose.
    if (m_previous) {
        const QStringList allowed = m_previous->allowedNextComponentIds();
        QStringList kept;
        for (const QString &id : candidates) {
            if (allowed.contains(id))
                kept << id;
        }
        candidates = kept;
    }
    const SpeakerLibrary *library = m_editor->speakerLib();
    for (const QString &id : candidates)
        m_typeSelector->addItem(library ? library->geometryForId(id).name : id, id);
    // The first row's type is shown but can't be changed here.
    m_typeSelector->setEnabled(m_previous != nullptr);
}

// Must only run on a row with a previous one: it dereferences that row and treats the angle widget
// as a combo box. The number becomes the item's data, the name its text.
void RiggingSubEditorLine::updateAngleSelection()
{
    auto *box = static_cast<QComboBox *>(m_angleWidget);
    const QSignalBlocker blocker(box);
    box->clear();
    for (const auto &angle : m_previous->allowedAnglesTo(currentGeometry()))
        box->addItem(angle.second, angle.first);
}

void RiggingSubEditorLine::updateFilterSelection()
{
    ComponentWidgets::updateFilterSelection(m_filterSelector, m_component.data());
}

void RiggingSubEditorLine::updateGainBoxVisibility()
{
    m_gainBox->setVisible(m_component && m_component->category() == LoudspeakerComponentObject::Speaker);
}

SystemComponentGeometry RiggingSubEditorLine::currentGeometry() const
{
    // Read from the selector and not from the component, so the result follows what is on screen,
    // even before or without a stored change. An empty selector gives the lookup an empty id.
    return m_editor->systemDescription().geometryForId(m_typeSelector->currentData().toString());
}

QStringList RiggingSubEditorLine::allowedNextComponentIds() const
{
    if (!m_component)
        return {};
    return currentGeometry().allowedNextComponentIds(m_component->system()->baseFrameDescription());
}

QVector<QPair<double, QString>> RiggingSubEditorLine::allowedAnglesTo(const SystemComponentGeometry &next) const
{
    QVector<QPair<double, QString>> angles;
    if (!m_component)
        return angles;
    const FrameDescription frame = m_component->system()->baseFrameDescription();
    const SystemComponentGeometry own = currentGeometry();
    const QVector<double> allowed = own.connectionTo(next, frame).allowedAngles;
    const QStringList names = own.allowedAngleNamesTo(next, frame);
    // Angles and names are paired by position up to the shorter list: three angles with two names
    // give two entries.
    for (int i = 0; i < allowed.size() && i < names.size(); ++i)
        angles << qMakePair(allowed.at(i), names.at(i));
    return angles;
}
