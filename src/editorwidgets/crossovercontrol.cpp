/*
 * Builds the form for one crossover and ties its boxes to preset addresses of two kinds. The locks
 * and the overlap values lie under the crossover's own lock entry and keep their addresses for the
 * control's life. Frequency, characteristic and order belong to the lower output, whose position
 * is looked up in the output map, so updateConnectedOutput() aims them anew when the map changes.
 * reload() does that first, then reads the values and sets the title.
 */
#include "editorwidgets/crossovercontrol.h"

#include "editorwidgets/crossoverfireditor.h"
#include "editorwidgets/ewhelpers.h"
#include "modelgui/cautiouscombobox.h"
#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/filterordermodel.h"
#include "modelgui/qelgui.h"
#include "modelgui/readpresetvalueor.h"
#include "modelgui/uipresetconnector.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresethelper.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

// Plain pointers to the form's widgets. The group box passed to setupUi() is their Qt parent and
// deletes them, so destroying this object frees no widget.
class Ui_CrossoverControl
{
public:
    void setupUi(QGroupBox *control)
    {
        if (control->objectName().isEmpty())
            control->setObjectName(QStringLiteral("CrossoverControl"));
        control->resize(278, 155);
        formLayout = new QFormLayout(control);
        formLayout->setObjectName(QStringLiteral("formLayout"));

        // Qt's default tab order follows creation: the four value boxes come first, then the three
        // locks and the overlap button.
        frequencyDoubleSpinBox = EWHelpers::named(new CautiousDoubleSpinBox(control), "frequencyDoubleSpinBox");
        frequencyDoubleSpinBox->setEnabled(false);
        // Without keyboard tracking a typed value is reported when editing ends, so entering 1250
        // does not first report 125.
        frequencyDoubleSpinBox->setKeyboardTracking(false);
        frequencyDoubleSpinBox->setDecimals(0);
        // Starting limits; the constructor calls initBoxRange() on this box once it is bound.
        frequencyDoubleSpinBox->setRange(50, 20000);
        frequencyDoubleSpinBox->setSingleStep(10);
        characteristicComboBox = EWHelpers::named(new CautiousComboBox(control), "characteristicComboBox");
        characteristicComboBox->setEnabled(false);
        orderComboBox = EWHelpers::named(new CautiousComboBox(control), "orderComboBox");
        orderComboBox->setEnabled(false);
        overlapRatioBox = EWHelpers::named(new CautiousDoubleSpinBox(control), "overlapRatioBox");
        overlapRatioBox->setEnabled(false);
        // The arrows step by 0.1, but two decimals let a value such as 0.25 be typed. The
        // constructor does not call initBoxRange() here, as it does for the frequency.
        overlapRatioBox->setRange(0, 1);
        overlapRatioBox->setSingleStep(0.1);
        overlapRatioBox->setDecimals(2);

        frequencyLockButton = lockButton(control, "frequencyLockButton", ":/resources/mono/unlock32.png");
        characteristicLockButton = lockButton(control, "characteristicLockButton", ":/resources/mono/unlock32.png");
        orderLockButton = lockButton(control, "orderLockButton", "://resources/mono/unlock32.png");
        overlapActiveButton = EWHelpers::named(new QPushButton(control), "overlapActiveButton");
        overlapActiveButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        overlapActiveButton->setFixedSize(24, 24);
        overlapActiveButton->setCheckable(true);
        overlapActiveButton->setIcon(QelGui::icon(
            QelGui::monoPictureOn(overlapActiveButton, QStringLiteral(":/resources/mono/basic-link32.png"))));

        frequencyLabel = EWHelpers::named(new QLabel(control), "frequencyLabel");
        frequencyLabel->setBuddy(frequencyDoubleSpinBox);
        characteristicLabel = EWHelpers::named(new QLabel(control), "characteristicLabel");
        characteristicLabel->setBuddy(characteristicComboBox);
        orderLabel = EWHelpers::named(new QLabel(control), "orderLabel");
        orderLabel->setBuddy(orderComboBox);
        overlapLabel = EWHelpers::named(new QLabel(control), "overlapLabel");

        addRow(0, frequencyLabel, "horizontalLayout", frequencyDoubleSpinBox, frequencyLockButton);
        addRow(1, characteristicLabel, "horizontalLayout_3", characteristicComboBox, characteristicLockButton);
        addRow(2, orderLabel, "horizontalLayout_2", orderComboBox, orderLockButton);
        addRow(3, overlapLabel, "horizontalLayout_4", overlapRatioBox, overlapActiveButton);

        retranslateUi(control);

        // toggled is emitted for a click and for a change made in code alike, but only when the
        // state really changes. The boxes therefore start disabled, to match buttons that start
        // unchecked.
        QObject::connect(frequencyLockButton, &QAbstractButton::toggled, frequencyDoubleSpinBox, &QWidget::setEnabled);
        QObject::connect(characteristicLockButton, &QAbstractButton::toggled, characteristicComboBox,
                         &QWidget::setEnabled);
        QObject::connect(orderLockButton, &QAbstractButton::toggled, orderComboBox, &QWidget::setEnabled);
        QObject::connect(overlapActiveButton, &QAbstractButton::toggled, overlapRatioBox, &QWidget::setEnabled);
    }

    void retranslateUi(QGroupBox *control)
    {
        const auto tr = [](const char *text) { return QCoreApplication::translate("CrossoverControl", text); };
        control->setWindowTitle(tr("GroupBox"));
        control->setTitle(tr("Crossover x \u2194 y"));
        frequencyLabel->setText(tr("Frequency"));
        frequencyDoubleSpinBox->setSuffix(tr(" Hz"));
        characteristicLabel->setText(tr("Characteristic"));
        // Clearing the list drops the selection, so this has to run before the box is bound, as it
        // does from setupUi(). The box is bound without a transformation, so the order of the
        // entries matters and not just their wording.
        characteristicComboBox->clear();
        characteristicComboBox->addItems({tr("Critical"), tr("Bessel"), tr("Butterworth"), tr("Linkwitz-Riley")});
        orderLabel->setText(tr("Order"));
        overlapLabel->setText(tr("Overlap Compensation"));
        overlapRatioBox->setToolTip(tr("Overlap Compensation Distribution Ratio (0 = LF, 1 = HF)"));
        overlapRatioBox->setSuffix(tr(" in HF"));
        overlapActiveButton->setToolTip(tr("Overlap Compensation Active"));
    }

    QFormLayout *formLayout = nullptr;
    QLabel *frequencyLabel = nullptr;
    CautiousDoubleSpinBox *frequencyDoubleSpinBox = nullptr;
    QPushButton *frequencyLockButton = nullptr;
    QLabel *characteristicLabel = nullptr;
    CautiousComboBox *characteristicComboBox = nullptr;
    QPushButton *characteristicLockButton = nullptr;
    QLabel *orderLabel = nullptr;
    CautiousComboBox *orderComboBox = nullptr;
    QPushButton *orderLockButton = nullptr;
    QLabel *overlapLabel = nullptr;
    CautiousDoubleSpinBox *overlapRatioBox = nullptr;
    QPushButton *overlapActiveButton = nullptr;

private:
    static QPushButton *lockButton(QWidget *parent, const char *name, const char *unlockedIcon)
    {
        auto *button = EWHelpers::named(new QPushButton(parent), name);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setMinimumWidth(24);
        button->setMaximumWidth(24);
        button->setCheckable(true);
        // One icon holds both pictures and Qt picks by the checked state, so no slot has to swap
        // them.
        QIcon icon;
        icon.addFile(QelGui::monoPictureOn(button, QLatin1String(unlockedIcon)), QSize(), QIcon::Normal, QIcon::Off);
        icon.addFile(QelGui::monoPictureOn(button, QStringLiteral(":/resources/mono/lock32.png")), QSize(),
                     QIcon::Normal, QIcon::On);
        button->setIcon(icon);
        return button;
    }

    void addRow(int row, QLabel *label, const char *layoutName, QWidget *value, QPushButton *button)
    {
        // Created without a parent; setLayout() below hands it to the form layout, which must
        // exist by then.
        auto *layout = new QHBoxLayout();
        layout->setObjectName(QLatin1String(layoutName));
        layout->addWidget(value);
        layout->addWidget(button);
        formLayout->setWidget(row, QFormLayout::LabelRole, label);
        formLayout->setLayout(row, QFormLayout::FieldRole, layout);
    }
};

CrossoverControl::CrossoverControl(DevicePreset *preset, int crossoverIndex, QWidget *parent)
    : QGroupBox(parent)
    , m_form(std::make_unique<Ui_CrossoverControl>())
    , m_preset(preset)
    , m_connector(new UiPresetConnector(preset))
    , m_address(TreeItemAddress {deviceAddress(), TuvTags::XoverLock, crossoverIndex})
{
    m_form->setupUi(this);
    m_connector->setBaseAddr(deviceAddress());
    // Gives the order box its model before the box is bound below.
    updateConnectedOutput();

    // The connector's base is the device address, so the boxes take addresses without that prefix.
    // The lock's full address is cut at the device's level count; lowerOutputAddr() is relative
    // from the start.
    const TreeItemAddress lock = m_address.relativeFromLevel(deviceAddress().levelCount());
    m_connector->addBox(m_form->frequencyLockButton, lock.child(TuvTags::FrequencyLocked));
    m_connector->addBox(m_form->characteristicLockButton, lock.child(TuvTags::CharacteristicLocked));
    m_connector->addBox(m_form->orderLockButton, lock.child(TuvTags::OrderLocked));
    m_connector->addBox(m_form->overlapRatioBox, lock.child(TuvTags::OverlapRatio));
    m_connector->addBox(m_form->overlapActiveButton, lock.child(TuvTags::OverlapActive));

    const TreeItemAddress lower = lowerOutputAddr();
    m_connector->addBox(m_form->frequencyDoubleSpinBox, lower.child(TuvTags::Frequency, 1));
    // The FIR editors set a crossover anywhere in the description's range; a narrower box would show and step from
    // another frequency than the preset's.
    m_connector->initBoxRange(m_form->frequencyDoubleSpinBox);
    m_connector->addBox(m_form->characteristicComboBox, lower.child(TuvTags::Characteristic, 1));
    m_connector->addBox(m_form->orderComboBox, lower.child(TuvTags::Order, 1));
    // The list counts from 0 and orders from 1: entry 3 is written as order 4 and order 4 shows
    // entry 3.
    m_connector->setUiTransformationsForBox(m_form->orderComboBox, Zub::orderUiToPreset, Zub::orderPresetToUi);

    connect(preset, &DevicePreset::valueChanged, this, &CrossoverControl::onValueChanged);
}

// Defined here because the unique_ptr needs the complete form class to delete it, and the header
// only declares that class.
CrossoverControl::~CrossoverControl() = default;

// Read from the preset on each call, so callers follow the current map. Without the lock entry
// both ends come out as output 0.
int CrossoverControl::outPos(int end) const
{
    return readPresetValueOr(m_preset, m_address.child(TuvTags::OutputMap, end), 0);
}

TreeItemAddress CrossoverControl::lowerOutputAddr() const
{
    return TreeItemAddress {TuvTags::Output, outPos(0), TuvTags::CrossoverFir};
}

// Changes where the boxes point, not what they show; reload() reads the values afterwards.
void CrossoverControl::updateConnectedOutput()
{
    const TreeItemAddress lower = lowerOutputAddr();
    UiPresetConnector::setRelativeBoxAddr(m_form->frequencyDoubleSpinBox, lower.child(TuvTags::Frequency, 1));
    UiPresetConnector::setRelativeBoxAddr(m_form->characteristicComboBox, lower.child(TuvTags::Characteristic, 1));
    UiPresetConnector::setRelativeBoxAddr(m_form->orderComboBox, lower.child(TuvTags::Order, 1));

    // The orders on offer depend on both edges' characteristics, so the list follows the outputs too; otherwise an
    // order the current outputs' filters cannot take (an odd Linkwitz-Riley order) could be chosen.
    TreeItemBatchAddress characteristics;
    // The two edges that meet: with outputs 1 and 2 in the map, entry 1 of output 1 and entry 0 of
    // output 2. These are full addresses, unlike the relative ones given to the boxes.
    characteristics << outputAddress(outPos(0)).child(TuvTags::CrossoverFir).child(TuvTags::Characteristic, 1)
                    << outputAddress(outPos(1)).child(TuvTags::CrossoverFir).child(TuvTags::Characteristic, 0);
    FilterOrderModel *previous = m_orderModel;
    m_orderModel = new FilterOrderModel(m_preset, characteristics, this);
    {
        // Only the model changes here; the value is shown from the preset afterwards and must not be written.
        const QSignalBlocker blocker(m_form->orderComboBox);
        // Setting a model makes the combo box choose an entry of its own, so the former index is
        // put back.
        const int index = m_form->orderComboBox->currentIndex();
        m_form->orderComboBox->setModel(m_orderModel);
        m_form->orderComboBox->setCurrentIndex(index);
    }
    // The combo box deletes a replaced model only if it is that model's parent, and here this
    // control is. Deleting waits until the box has let go of the old model; on the first call the
    // pointer is null, which delete accepts.
    delete previous;
}

void CrossoverControl::updateTitle()
{
    // The two-argument arg() fills both places in one pass, so a "%2" within the first output's
    // name stays as it is.
    setTitle(tr("Crossover %1\u2194%2")
                 .arg(Zub::shortNameForOutput(m_preset, outPos(0)), Zub::shortNameForOutput(m_preset, outPos(1))));
}

void CrossoverControl::reload()
{
    // Has to come first, or the values would be read from the former lower output.
    updateConnectedOutput();
    m_connector->updateUiFromPreset();
    updateTitle();
}

int CrossoverControl::relatedInputType() const
{
    const TreeItemAddress inputType = outputAddress(outPos(0)).child(TuvTags::Inputtype);
    return m_preset->hasAddress(inputType) ? m_preset->readValue(inputType).toInt() : 0;
}

void CrossoverControl::onValueChanged(const TreeItemAddress &address)
{
    // Maps of other crossovers are ignored. If both ends change one after the other, this runs
    // twice, and the second pass reads both new positions.
    if (address.isDescendantOf(m_address) && address.lastTag() == TuvTags::OutputMap)
        reload();
}
