/*
 * Binds widgets to addresses in a preset and carries values both ways. Each full address is the
 * base address joined with the widget's relative one, cached in m_boxAddresses. An ordinary box
 * writes through onBoxChanged at once; a passive box is only marked dirty until applyPassiveBoxes
 * writes it. Preset changes come back through onValueChanged, and m_updating keeps values loaded
 * into boxes from being written again. Checkers set a widget's visibility and enabled state, and
 * run again when an address they read changes. After a new preset or base address,
 * updateUiFromPreset has to be called to load the boxes.
 */
#include "modelgui/uipresetconnector.h"

#include "modelgui/abstractpresetvalueeditor.h"
#include "modelgui/modelgui.h"
#include "modelgui/qelgui.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QSpinBox>

#include <cmath>
#include <limits>

namespace {

// The dynamic property that holds a widget's relative address. Setting it directly on a registered
// widget works too, because eventFilter refreshes the cached address.
constexpr const char *AddrProperty = "addr";

bool usesData(const QComboBox *combo)
{
    return combo->property("use_data").toBool();
}

int toIntRange(double value)
{
    // Converting a double outside the range of int is undefined, so it is bounded first: 1e12
    // becomes 2147483647.
    return int(qBound(double(std::numeric_limits<int>::min()), value, double(std::numeric_limits<int>::max())));
}

} // namespace

UiPresetConnector::PresetProxy::PresetProxy(QWidget *widget, UiPresetConnector *connector)
    : m_widget(widget)
    , m_connector(connector)
{
}

QVariant UiPresetConnector::PresetProxy::read(const TreeItemAddress &address) const
{
    // The read is recorded before the address is looked up, so a checker also depends on an
    // address the preset does not have yet. The single address is wrapped as a batch so that both
    // kinds of read share one list.
    if (m_connector->m_recording) {
        TreeItemBatchAddress exact;
        exact << address;
        m_connector->m_checkerDependencies.append(qMakePair(exact, m_widget));
    }
    const DevicePreset *preset = m_connector->m_preset;
    return preset->hasAddress(address) ? preset->readValue(address) : QVariant();
}

QVariantList UiPresetConnector::PresetProxy::readBatch(const TreeItemBatchAddress &address) const
{
    if (m_connector->m_recording)
        m_connector->m_checkerDependencies.append(qMakePair(address, m_widget));
    return readValues(m_connector->m_preset, address);
}

bool UiPresetConnector::PresetProxy::hasAddressDescripton(const TreeItemAddress &address) const
{
    // This asks the description, not the preset's present content, and records no dependency.
    return m_connector->m_preset->presetDescription()->hasAddress(address);
}

TreeItemAddress UiPresetConnector::PresetProxy::myAddress() const
{
    return m_connector->addrForBox(m_widget);
}

UiPresetConnector::UiPresetConnector(DevicePreset *preset)
{
    resetPreset(preset);
}

void UiPresetConnector::resetPreset(DevicePreset *preset)
{
    if (m_preset)
        disconnect(m_preset, nullptr, this, nullptr);
    m_preset = preset;
    connect(preset, &DevicePreset::valueChanged, this, &UiPresetConnector::onValueChanged);
    connect(preset, &DevicePreset::recommendedRangeChanged, this, &UiPresetConnector::onRangeChanged);
    // The preset becomes the parent and deletes this connector with itself. Registered boxes,
    // checkers and the base address stay as they are.
    setParent(preset);
}

void UiPresetConnector::registerWidget(QWidget *widget)
{
    // A form may delete a widget before its connector; forgetting it then keeps later preset changes from
    // reaching a deleted widget.
    connect(widget, &QObject::destroyed, this, &UiPresetConnector::forgetWidget, Qt::UniqueConnection);
    // A widget may come here several times, for example through addBox and then initBoxRange. The
    // filter and the cached address are set up once; eventFilter keeps the address current from
    // then on.
    if (!m_boxAddresses.contains(widget)) {
        widget->installEventFilter(this);
        m_boxAddresses.insert(widget, readBoxAddr(widget));
    }
}

UiPresetConnector::BoxAddress UiPresetConnector::readBoxAddr(const QWidget *widget) const
{
    const QVariant relative = widget->property(AddrProperty);
    BoxAddress address;
    // A widget without the property, or with one of another type, keeps a default-constructed
    // relative address.
    if (relative.canConvert<TreeItemAddress>())
        address.relative = relative.value<TreeItemAddress>();
    address.full = m_baseAddress.descendant(address.relative);
    return address;
}

bool UiPresetConnector::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::DynamicPropertyChange
        && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == AddrProperty) {
        // The event arrives after the property has changed, so reading it again gives the new
        // address. The box's content is not reloaded here.
        const auto it = m_boxAddresses.find(static_cast<QWidget *>(watched));
        if (it != m_boxAddresses.end())
            it.value() = readBoxAddr(it.key());
    }
    return QObject::eventFilter(watched, event);
}

void UiPresetConnector::forgetWidget(QObject *object)
{
    // The destroyed signal comes from the QObject destructor, when the widget part is already
    // gone: the pointer serves as a key here and must not be dereferenced. A new container that
    // holds widgets needs its own removal in this method.
    auto *widget = static_cast<QWidget *>(object);
    m_boxAddresses.remove(widget);
    m_boxes.removeAll(widget);
    m_passiveBoxes.removeAll(widget);
    m_rangeBoxes.removeAll(widget);
    m_typedPassiveBoxes.remove(widget);
    m_checkers.remove(widget);
    m_towardsPreset.remove(widget);
    m_towardsUi.remove(widget);
    m_checkerDependencies.erase(std::remove_if(m_checkerDependencies.begin(), m_checkerDependencies.end(),
                                               [widget](const auto &entry) { return entry.second == widget; }),
                                m_checkerDependencies.end());
}

void UiPresetConnector::addBox(QWidget *widget, const TreeItemAddress &relativeAddress)
{
    m_boxes.append(widget);
    setRelativeBoxAddr(widget, relativeAddress);
    registerWidget(widget);
    connectBox(widget);
}

void UiPresetConnector::addPassiveBox(QWidget *widget, const TreeItemAddress &relativeAddress)
{
    // The widget has to be in this list before connectBox runs, which looks there to choose how
    // typed numbers are handled.
    m_passiveBoxes.append(widget);
    setRelativeBoxAddr(widget, relativeAddress);
    registerWidget(widget);
    connectBox(widget);
}

void UiPresetConnector::addBoxWithChecker(QWidget *widget, const TreeItemAddress &relativeAddress, Checker checker)
{
    // The box gets its address first, because the checker runs at once and may ask for it through
    // myAddress.
    addBox(widget, relativeAddress);
    runChecker(widget, std::move(checker));
}

void UiPresetConnector::addChecker(QWidget *widget, Checker checker)
{
    registerWidget(widget);
    runChecker(widget, std::move(checker));
}

void UiPresetConnector::runChecker(QWidget *widget, Checker checker)
{
    m_checkers.insert(widget, std::move(checker));
    // Reads are recorded during this first run and not on later ones, which keeps the dependency
    // list from growing. A checker should therefore read everything it depends on here: an address
    // first read in a later run does not trigger it.
    QScopedValueRollback<bool> recording(m_recording, true);
    updateStateForBox(widget);
}

void UiPresetConnector::setRelativeBoxAddr(QWidget *widget, const TreeItemAddress &relativeAddress)
{
    widget->setProperty(AddrProperty, QVariant::fromValue(relativeAddress));
}

void UiPresetConnector::setBaseAddr(const TreeItemAddress &address)
{
    if (address == m_baseAddress)
        return;
    // Nothing is loaded here. Until updateUiFromPreset runs, the boxes show the old address's
    // values while edits already go to the new one.
    m_baseAddress = address;
    for (BoxAddress &box : m_boxAddresses)
        box.full = m_baseAddress.descendant(box.relative);
}

void UiPresetConnector::initBoxRange(QWidget *widget)
{
    m_rangeBoxes.append(widget);
    registerWidget(widget);
    // A new range may clamp the box and make it emit a change: a box at 0 given the range 20 to
    // 20000 jumps to 20. With m_updating set, that 20 is not written to the preset.
    QScopedValueRollback<bool> updating(m_updating, true);
    adaptBoxRange(widget);
}

void UiPresetConnector::setUiTransformationsForBox(QWidget *widget, Transformation towardsPreset,
                                                   Transformation towardsUi)
{
    registerWidget(widget);
    // The two functions should undo each other. If one multiplies by 1000 for the box and the
    // other divides by 1000 for the preset, 0.25 is shown as 250 and written as 0.25. A combo box
    // with "use_data" is written from its item data and skips towardsPreset.
    m_towardsPreset.insert(widget, std::move(towardsPreset));
    m_towardsUi.insert(widget, std::move(towardsUi));
}

void UiPresetConnector::setButtons(QAbstractButton *applyButton, QAbstractButton *revertButton)
{
    // Either button may be null. Revert reloads all boxes, not just the passive ones.
    m_applyButton = applyButton;
    m_revertButton = revertButton;
    if (revertButton)
        connect(revertButton, &QAbstractButton::clicked, this, &UiPresetConnector::updateUiFromPreset);
    if (applyButton)
        connect(applyButton, &QAbstractButton::clicked, this, &UiPresetConnector::applyPassiveBoxes);
    updateButtonsState();
}

TreeItemAddress UiPresetConnector::addrForBox(const QWidget *widget) const
{
    const auto it = m_boxAddresses.constFind(widget);
    // A widget that was never registered has no cached address, so its property is read on the
    // spot.
    return it != m_boxAddresses.constEnd() ? it->full : readBoxAddr(widget).full;
}

void UiPresetConnector::connectBox(QWidget *widget)
{
    // The first matching type below decides which signal is used, and a widget of none of these
    // types is not listened to. A line edit reports when editing finishes, not at each key, so
    // half-typed text is not written.
    auto changed = [this, widget](const QVariant &value) { onBoxChanged(widget, value); };
    if (auto *editor = qobject_cast<AbstractPresetValueEditor *>(widget))
        connect(editor, &AbstractPresetValueEditor::valueChanged, this, changed);
    else if (auto *check = qobject_cast<QCheckBox *>(widget))
        connect(check, &QCheckBox::toggled, this, changed);
    else if (auto *dspin = qobject_cast<QDoubleSpinBox *>(widget)) {
        connect(dspin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, changed);
        // Both calls deal with a typed number that equals the shown one and so emits no
        // valueChanged: a passive box has to be marked, an ordinary one has to be written.
        if (m_passiveBoxes.contains(dspin))
            holdTypedValue(dspin);
        else
            writeTypedShownValue(dspin);
    } else if (auto *spin = qobject_cast<QSpinBox *>(widget))
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, changed);
    else if (auto *group = qobject_cast<QGroupBox *>(widget))
        connect(group, &QGroupBox::toggled, this, changed);
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        connect(button, &QAbstractButton::toggled, this, changed);
    else if (auto *slider = qobject_cast<QAbstractSlider *>(widget))
        connect(slider, &QAbstractSlider::valueChanged, this, changed);
    else if (auto *combo = qobject_cast<QComboBox *>(widget))
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, changed);
    else if (auto *line = qobject_cast<QLineEdit *>(widget))
        connect(line, &QLineEdit::editingFinished, this, [this, line] { onBoxChanged(line, line->text()); });
}

void UiPresetConnector::writeTypedShownValue(QDoubleSpinBox *box)
{
    QelGui::noteTyping(box);
    // A change of value is written by its own signal.
    connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [box] { QelGui::takeTyping(box); });
    // Suppose the preset holds 1.234 and the box shows 1.23. Typing 1.23 changes no value, yet the
    // user means 1.23, so it is written when editing finishes. If the preset already holds exactly
    // the typed number, nothing is written.
    connect(box, &QAbstractSpinBox::editingFinished, this, [this, box] {
        if (!QelGui::takeTyping(box) || !m_boxes.contains(box))
            return;
        const TreeItemAddress address = addrForBox(box);
        if (!m_preset->hasAddress(address))
            return;
        const QVariant value(box->value());
        const QVariant presetValue = m_towardsPreset.contains(box) ? m_towardsPreset.value(box)(value) : value;
        if (differsFromPreset(address, presetValue))
            onBoxChanged(box, value);
    });
}

void UiPresetConnector::holdTypedValue(QDoubleSpinBox *box)
{
    auto *edit = box->findChild<QLineEdit *>();
    if (!edit)
        return;
    // Typing the number a box shows already changes no value: the typing itself marks the box.
    connect(edit, &QLineEdit::textEdited, this, [this, box] {
        // The mark has to be set before onBoxChanged, whose dirty check then takes the box's own
        // number instead of the stored one. Loading a value does not set it, as textEdited comes
        // from user edits alone.
        m_typedPassiveBoxes.insert(box);
        onBoxChanged(box, box->value());
    });
}

void UiPresetConnector::updateUiFromPreset()
{
    // The order matters. Typed marks go first, so that the dirty check below no longer sees old
    // edits. Ranges come before values: a box still limited to 0 to 10 would turn a new value of
    // 50 into 10. A box whose address is not in the preset keeps its content.
    QScopedValueRollback<bool> updating(m_updating, true);
    m_typedPassiveBoxes.clear();
    for (QWidget *widget : qAsConst(m_rangeBoxes))
        adaptBoxRange(widget);
    const QList<QWidget *> checked = m_checkers.keys();
    for (QWidget *widget : checked)
        updateStateForBox(widget);
    const QList<QWidget *> boxes = m_boxes + m_passiveBoxes;
    for (QWidget *box : boxes) {
        const TreeItemAddress address = addrForBox(box);
        if (m_preset->hasAddress(address))
            ModelGui::setDataOnBox(box, toUi(box, m_preset->readValue(address)));
    }
    // A box already showing the preset's value emits nothing when loaded, so a mark it got before (at another
    // address, or a range that clamped it) is set anew here.
    for (QWidget *box : qAsConst(m_rangeBoxes)) {
        if (m_preset->hasAddress(addrForBox(box)))
            updateStyleForBox(box);
    }
    for (QWidget *box : qAsConst(m_passiveBoxes)) {
        const TreeItemAddress address = addrForBox(box);
        if (m_preset->hasAddress(address))
            QelGui::setStyleProperty(box, "dirty", differsFromPreset(address, valueForBox(box)));
    }
    if (!m_passiveBoxes.isEmpty())
        updateButtonsState();
}

void UiPresetConnector::onValueChanged(const TreeItemAddress &address)
{
    // Checkers depend on what they read, which need not be the address of their own widget, so
    // they are looked up separately from the boxes.
    for (QWidget *widget : boxesAffectedByAddr(address))
        updateStateForBox(widget);

    const QList<QWidget *> boxes = findBoxes(address, m_boxes);
    if (!boxes.isEmpty()) {
        // Without this, loading the value would send it through onBoxChanged back into the preset,
        // possibly rounded to the box's decimals.
        QScopedValueRollback<bool> updating(m_updating, true);
        const QVariant value = m_preset->readValue(address);
        for (QWidget *box : boxes)
            ModelGui::setDataOnBox(box, toUi(box, value));
    }

    const QList<QWidget *> passive = findBoxes(address, m_passiveBoxes);
    if (!passive.isEmpty()) {
        // A passive box keeps its pending number when the preset changes, and just its mark is
        // worked out anew. With 5 in the box and 3 in the preset it is dirty; once the preset
        // becomes 5, it is not.
        for (QWidget *box : passive)
            QelGui::setStyleProperty(box, "dirty", differsFromPreset(address, valueForBox(box)));
        updateButtonsState();
    }
}

void UiPresetConnector::onRangeChanged(const TreeItemAddress &address)
{
    // The recommended range affects the styling alone; neither the box's value nor its limits
    // change.
    for (QWidget *box : findBoxes(address, m_rangeBoxes))
        updateStyleForBox(box);
}

void UiPresetConnector::onBoxChanged(QWidget *box, const QVariant &value)
{
    const TreeItemAddress address = addrForBox(box);
    if (!m_preset->hasAddress(address))
        return;
    if (m_rangeBoxes.contains(box))
        updateStyleForBox(box);

    QVariant presetValue;
    auto *combo = qobject_cast<QComboBox *>(box);
    // The combo's signal carries the index, while the preset wants the data of the current item.
    if (combo && usesData(combo))
        presetValue = combo->currentData();
    else if (m_towardsPreset.contains(box))
        presetValue = m_towardsPreset.value(box)(value);
    else
        presetValue = value;

    if (m_passiveBoxes.contains(box)) {
        QelGui::setStyleProperty(box, "dirty", differsFromPreset(address, valueForBox(box)));
        updateButtonsState();
    }

    // Loads also pass through this method, so the marks above are refreshed for them too; from
    // here on it is about writing, which is for ordinary boxes changed by the user.
    if (m_updating || !m_boxes.contains(box))
        return;
    // A widget signal runs this, so nothing may escape: a value the preset refuses puts the preset's value back.
    try {
        // A refusal comes either as false or as a QelException, and both lead to the restore
        // below.
        if (m_preset->writeValue(address, presetValue))
            return;
        qDebug().noquote() << "Fail writing" << address.toString() << "to preset: restoring";
    } catch (const QelException &e) {
        qWarning().noquote() << "Refused value for" << address.toString() << ":" << e.what() << "- restoring";
    }
    putPresetValueIntoBox(box, address);
}

void UiPresetConnector::putPresetValueIntoBox(QWidget *box, const TreeItemAddress &address)
{
    // The restored value makes the box emit again, and m_updating stops that from causing another
    // write. The rollback returns to the previous state, so this also works inside a running
    // update.
    QScopedValueRollback<bool> updating(m_updating, true);
    ModelGui::setDataOnBox(box, toUi(box, m_preset->readValue(address)));
}

void UiPresetConnector::applyPassiveBoxes()
{
    const QList<QWidget *> passive = m_passiveBoxes;
    for (QWidget *box : passive) {
        const TreeItemAddress address = addrForBox(box);
        if (!m_preset->hasAddress(address))
            continue;
        // The value has to be taken before the typed mark is removed, because valueForBox uses the
        // mark to choose between the typed number and the stored one.
        const QVariant value = valueForBox(box);
        // Once written, the box stands for the preset's value again.
        const bool typed = m_typedPassiveBoxes.remove(box);
        try {
            m_preset->writeValue(address, value);
        } catch (const QelException &e) {
            qWarning().noquote() << "Refused value for" << address.toString() << ":" << e.what();
            // After a refusal the number in the box is still the user's pending edit, so it gets
            // its mark back and can be applied again.
            if (typed)
                m_typedPassiveBoxes.insert(box);
        }
    }
    // Sent once after all boxes, even when a value was refused or nothing differed.
    emit submittedChangesToPreset();
}

bool UiPresetConnector::differsFromPreset(const TreeItemAddress &address, const QVariant &value) const
{
    const TreeItem *item = nullptr;
    try {
        item = m_preset->itemForAddress(address);
    } catch (const QelException &) {
        // Context and matrix values have no tree item; compare the values themselves.
        return m_preset->readValue(address) != value;
    }
    return !item->valueEquals(value);
}

void UiPresetConnector::updateStateForBox(QWidget *widget)
{
    const auto it = m_checkers.constFind(widget);
    if (it == m_checkers.constEnd())
        return;
    // The proxy lives for this one call and records reads only while runChecker has m_recording
    // set. A result other than these three leaves the widget as it is, and Hidden does not touch
    // its enabled state.
    switch (it.value()(PresetProxy(widget, this))) {
    case Hidden:
        widget->hide();
        break;
    case Disabled:
        QelGui::setShown(widget, true);
        setEnabledOrCheckable(widget, false);
        break;
    case Enabled:
        QelGui::setShown(widget, true);
        setEnabledOrCheckable(widget, true);
        break;
    default:
        break;
    }
}

void UiPresetConnector::setEnabledOrCheckable(QWidget *widget, bool on)
{
    if (auto *group = qobject_cast<QGroupBox *>(widget)) {
        // A group box loses its check mark instead of being disabled, so its content stays usable.
        // Turning checkable on also checks the box, so its signals are blocked and the preset's
        // value is put back; otherwise that automatic check would be written.
        const QSignalBlocker blocker(group);
        group->setCheckable(on);
        const TreeItemAddress address = addrForBox(widget);
        if (on && m_preset->hasAddress(address))
            group->setChecked(m_preset->readValue(address).toBool());
    } else {
        widget->setEnabled(on);
    }
}

void UiPresetConnector::adaptBoxRange(QWidget *widget)
{
    // The limits are looked up by the last tag alone, so they do not depend on where in the tree
    // the box points. A tag without a description leaves the range unchanged; with one, an
    // unsupported widget type ends the program through qFatal.
    const TreeItemDescription *description = m_preset->itemDescriptionByTag(addrForBox(widget).lastTag());
    if (!description)
        return;
    // A spin box lays itself out anew on every range set, even an unchanged one.
    if (auto *editor = qobject_cast<AbstractPresetValueEditor *>(widget)) {
        editor->setRange(description->min(), description->max());
    } else if (auto *dspin = qobject_cast<QDoubleSpinBox *>(widget)) {
        if (dspin->minimum() != description->min() || dspin->maximum() != description->max())
            dspin->setRange(description->min(), description->max());
    } else if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
        const int min = toIntRange(description->min());
        const int max = toIntRange(description->max());
        if (spin->minimum() != min || spin->maximum() != max)
            spin->setRange(min, max);
    } else {
        qFatal("initBoxRange not implemented for this type!");
    }
}

void UiPresetConnector::updateStyleForBox(QWidget *widget)
{
    const QPair<double, double> range = m_preset->recommendedRange(addrForBox(widget));
    const double value = numericalValueForBox(widget);
    // Both ends belong to the range: with 20 to 20000, 20 passes and 19.9 is marked. The negated
    // form makes NaN, which numericalValueForBox returns for a widget without a number, count as a
    // violation.
    QelGui::setStyleProperty(widget, "isRangeViolated", !(range.first <= value && value <= range.second));
}

double UiPresetConnector::numericalValueForBox(const QWidget *widget) const
{
    if (auto *editor = qobject_cast<const AbstractPresetValueEditor *>(widget))
        return editor->numericalValue();
    if (qobject_cast<const QCheckBox *>(widget))
        return std::numeric_limits<double>::quiet_NaN();
    if (auto *dspin = qobject_cast<const QDoubleSpinBox *>(widget))
        return dspin->value();
    if (auto *spin = qobject_cast<const QSpinBox *>(widget))
        return spin->value();
    return std::numeric_limits<double>::quiet_NaN();
}

QVariant UiPresetConnector::valueForBox(QWidget *widget) const
{
    const auto *box = qobject_cast<const QDoubleSpinBox *>(widget);
    // A box that shows the preset's value rounded to its decimals or held in its range stands for that value: its own
    // would replace a finer one on apply. A number typed into it is the user's all the same.
    const TreeItemAddress address = addrForBox(widget);
    if (box && !m_typedPassiveBoxes.contains(widget) && m_preset->hasAddress(address)) {
        const QVariant stored = m_preset->readValue(address);
        // The stored value is converted to the box's units before comparing. With 1.234 stored and
        // 1.23 shown, an untouched box yields 1.234 and stays unmarked; after the user types 1.23,
        // this branch is skipped and 1.23 differs.
        if (QelGui::showsValue(box, toUi(widget, stored).toDouble()))
            return stored;
    }
    const QVariant value(box ? box->value() : 0.0);
    return m_towardsPreset.contains(widget) ? m_towardsPreset.value(widget)(value) : value;
}

QVariant UiPresetConnector::toUi(QWidget *widget, const QVariant &value) const
{
    const auto it = m_towardsUi.constFind(widget);
    return it == m_towardsUi.constEnd() ? value : it.value()(value);
}

QList<QWidget *> UiPresetConnector::findBoxes(const TreeItemAddress &address, const QList<QWidget *> &list) const
{
    QList<QWidget *> found;
    // A change outside the base address cannot concern a box, so the list is not searched. Inside
    // it, the address must match exactly: unlike for checkers, a change announced at a parent does
    // not reach the boxes below it.
    if (!address.isDescendantOf(m_baseAddress))
        return found;
    for (QWidget *widget : list)
        if (addrForBox(widget) == address)
            found.append(widget);
    return found;
}

QList<QWidget *> UiPresetConnector::boxesAffectedByAddr(const TreeItemAddress &address) const
{
    // A changed value changes every value read below it too: a new base preset in the context is announced at its
    // key, while checkers read the base preset's values under that key.
    const auto readsAtOrBelow = [&address](const TreeItemBatchAddress &read) {
        for (const TreeItemAddress &pattern : read.patterns())
            if (pattern.levelCount() >= address.levelCount()
                && TreeItemBatchAddress {pattern.upToLevel(address.levelCount())}.contains(address))
                return true;
        return false;
    };
    QList<QWidget *> affected;
    // A widget is listed once for each matching read, so its checker may run several times for one
    // change.
    for (const auto &entry : m_checkerDependencies)
        if (readsAtOrBelow(entry.first))
            affected.append(entry.second);
    return affected;
}

void UiPresetConnector::updateButtonsState()
{
    // The "dirty" properties are the sole source here, so callers update them first. A box that
    // has none yet counts as unchanged.
    bool anyDirty = false;
    for (const QWidget *box : qAsConst(m_passiveBoxes))
        anyDirty = anyDirty || box->property("dirty").toBool();
    if (m_applyButton)
        m_applyButton->setEnabled(anyDirty);
    if (m_revertButton)
        m_revertButton->setEnabled(anyDirty);
}
