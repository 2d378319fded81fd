#include "zubcontroller/pctoolbar.h"

#include "algo/iirfilter.h"
#include "binary/shared/binaryfileimportexport.h"
#include "binary/zubbin/deviceblock.h"
#include "comm/device.h"
#include "comm/simplecommandrequest.h"
#include "modelgui/inputselectormodel.h"
#include "modelgui/ledindicator.h"
#include "modelgui/palette.h"
#include "modelgui/qelgui.h"
#include "modelgui/savefiledialog.h"
#include "modelgui/uipresetconnector.h"
#include "preset/devicepreset.h"
#include "preset/devicevalue.h"
#include "preset/presetxmlreader.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/treeitemhelper.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubuserpreset.h"
#include "zubcontroller/syncmanager.h"
#include "zubcontroller/zubcontrollerwindow.h"

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardPaths>

#include <memory>

namespace {

constexpr int UserPresetTypeId = 6501;
// A character typed beyond a preset name's length would be dropped from the stored name without a word.
constexpr int PresetNameEditLength = DevicePreset::maximumNameLength();

const TreeItemAddress PresetNameAddress {TuvTags::Device, TuvTags::Name};
const TreeItemAddress BaseNameAddress {TuvTags::Device, TuvTags::Base, TuvTags::Name};

QGroupBox *addGroup(QHBoxLayout *layout, const QString &title, const QList<QWidget *> &widgets)
{
    auto *group = new QGroupBox(title);
    auto *inner = new QHBoxLayout(group);
    inner->setContentsMargins(3, 0, 3, 0);
    for (QWidget *widget : widgets)
        inner->addWidget(widget);
    layout->addWidget(group);
    return group;
}

// The device tells with its preset list how many more presets it can store; an untold count is no reason to refuse.
bool hasRoomForUserPreset(const PresetInfoList &list)
{
    return list.freeSlots() != 0;
}

// The filters of a user preset file whose order their characteristic does not have (an odd Linkwitz-Riley, a Bessel
// above 10), as "device/output/filter = Linkwitz-Riley of order 3". The preset's rules never let such a pair stand;
// the amplifier cannot build an active one, and the output page has no order to show for either.
QString importedFiltersWithoutDesign(const DevicePreset *preset)
{
    QStringList filters;
    for (const TreeItem *output : preset->deviceItem()->childrenByXmlTag(TuvTags::Output)) {
        for (const TreeItem *filter : output->childrenByXmlTag(TuvTags::Filter)) {
            const TreeItem *characteristic = filter->child(TuvTags::Characteristic, 0);
            const int order = filter->getChildData(TuvTags::Order).toInt();
            const int kind = characteristic ? characteristic->binaryExportValue() : -1;
            if (kind < 0 || QelAlgo::IirFilter::runnableOrder(order, kind) == order)
                continue;
            filters.append(QStringLiteral("%1 = %2 of order %3")
                               .arg(DeviceValue::itemName(filter),
                                    characteristic->description()->valueList().value(kind, QString::number(kind)))
                               .arg(order));
        }
    }
    return filters.join(QStringLiteral(", "));
}

// Whether the values that a stereo link keeps alike differ between two inputs of a user preset file: gain, mute and
// delay, and each EQ the other input has too; an EQ beyond the other's count differs while it is on.
bool importedLinkedInputsDiffer(const TreeItem *a, const TreeItem *b)
{
    const auto differ = [](const TreeItem *x, const TreeItem *y, std::initializer_list<QLatin1String> tags) {
        for (const QLatin1String &tag : tags) {
            const TreeItem *p = x->child(tag, 0);
            const TreeItem *q = y->child(tag, 0);
            if (p && q && p->binaryExportValue() != q->binaryExportValue())
                return true;
        }
        return false;
    };
    if (differ(a, b, {TuvTags::Mute, TuvTags::Gain, TuvTags::Delay}))
        return true;
    const QList<TreeItem *> eqsA = a->childrenByXmlTag(TuvTags::Eq);
    const QList<TreeItem *> eqsB = b->childrenByXmlTag(TuvTags::Eq);
    // A band that only one of the inputs has is shown disabled while they are linked: switched on, it would run
    // where the user cannot switch it off.
    const int m = int(std::min(eqsA.size(), eqsB.size()));
    if (!TreeItemHelper::noneActive(eqsA.mid(m)) || !TreeItemHelper::noneActive(eqsB.mid(m)))
        return true;
    for (int i = 0; i < m; ++i) {
        if (differ(eqsA.at(i), eqsB.at(i),
                   {TuvTags::Eqtype, TuvTags::Frequency, TuvTags::Gain, TuvTags::Quality, TuvTags::Active}))
            return true;
    }
    return false;
}

// The linked inputs of a user preset file that hold different values, as "1 and 2": a link keeps its inputs alike
// in the window, which only switches one on after asking which input the other takes.
QString importedUnequalLinkedInputs(const DevicePreset *preset)
{
    const QList<TreeItem *> inputs = preset->deviceItem()->childrenByXmlTag(TuvTags::Input);
    const QList<TreeItem *> links = preset->deviceItem()->childrenByXmlTag(TuvTags::StereoLink);
    QStringList pairs;
    for (int k = 0; k < links.size() && k + 1 < inputs.size(); ++k) {
        if (links.at(k)->data().toBool() && importedLinkedInputsDiffer(inputs.at(k), inputs.at(k + 1)))
            pairs.append(QStringLiteral("%1 and %2").arg(k + 1).arg(k + 2));
    }
    return pairs.join(QStringLiteral(", "));
}

} // namespace

PcToolbar::PcToolbar(DevicePreset *preset, SyncManager *syncManager, const DeviceConfigRepo *configRepo,
                     bool developerMode, QWidget *parent)
    : QWidget(parent)
    , m_userPresetIcon(Palette::makeIcon(QStringLiteral("smile32"), Palette::DarkIcon))
    , m_factoryPresetIcon(Palette::makeIcon(QStringLiteral("factory32"), Palette::DarkIcon))
    , m_syncManager(syncManager)
    , m_preset(preset)
    , m_configRepo(configRepo)
    , m_inputModel(new InputSelectorModel(this))
    , m_saveNewAction(new QAction(Palette::makeIcon(QStringLiteral("plus32"), Palette::LightIcon),
                                  tr("Save to New User Preset"), this))
    , m_revertAction(new QAction(Palette::makeIcon(QStringLiteral("download32"), Palette::LightIcon),
                                 tr("Revert to this Preset"), this))
    , m_overwriteAction(new QAction(Palette::makeIcon(QStringLiteral("upload32"), Palette::LightIcon),
                                    tr("Overwrite this User Preset"), this))
    , m_deleteAction(new QAction(Palette::makeIcon(QStringLiteral("minus32"), Palette::LightIcon),
                                 tr("Delete this User Preset"), this))
    , m_exportAction(new QAction(tr("Export Current Preset to File..."), this))
    , m_importAction(new QAction(tr("Import Preset from File..."), this))
    , m_developerMode(developerMode)
{
    setObjectName(QStringLiteral("PcToolbar"));
    buildForm();

    connect(m_syncManager, &SyncManager::userInputChanged, this, &PcToolbar::updateInputSelector);
    m_inputSelector->setModel(m_inputModel);

    // The input selection is offered only while some input of the base preset follows the device setting.
    auto *connector = new UiPresetConnector(m_preset);
    connector->addChecker(m_inputSelector, [](const UiPresetConnector::PresetProxy &proxy) {
        static const QVector<int> deviceSettings {0, 1, 2, 17, 18, 19};
        const QVector<int> types = proxy.read(UserPresetContext::keyAddress(UserPresetContext::InputTypes))
                                       .value<QVector<int>>();
        for (int type : types) {
            if (deviceSettings.contains(type))
                return UiPresetConnector::Enabled;
        }
        return UiPresetConnector::Disabled;
    });
    // The input types belong to the base preset, which arrives with the first synchronisation and changes with
    // every recall; its change is announced at the base preset's key only.
    connect(m_preset, &DevicePreset::valueChanged, this, [connector](const TreeItemAddress &address) {
        if (address.levelCount() > 0 && address.lastTag() == UserPresetContext::BasePreset)
            connector->updateUiFromPreset();
    });

    connect(m_inputSelector, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PcToolbar::onInputSelectorChanged);
}

PcToolbar::~PcToolbar() = default;

void PcToolbar::buildForm()
{
    setWindowTitle(QStringLiteral("Form"));
    resize(1024, 53);
    setMinimumHeight(50);
    setMaximumHeight(53);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_deviceNameEdit = new QLineEdit;
    m_deviceNameEdit->setReadOnly(true);
    m_deviceNameEdit->setFixedWidth(200);
    addGroup(layout, tr("Device Name"), {m_deviceNameEdit});

    m_presetStack = new QStackedWidget;
    m_presetSelector = new QComboBox;
    m_presetSelector->setFixedWidth(220);
    m_presetSelector->setStyleSheet(QStringLiteral("margin-top: 1px;"));
    m_presetNameEdit = new QLineEdit;
    m_presetNameEdit->setMaxLength(PresetNameEditLength);
    m_presetStack->addWidget(m_presetSelector);
    m_presetStack->addWidget(m_presetNameEdit);
    m_presetStack->setFixedWidth(220);
    m_presetMenuButton = new QPushButton(tr("M"));
    m_presetMenuButton->setMinimumWidth(24);
    m_presetMenuButton->setMaximumWidth(26);
    addGroup(layout, tr("Preset"), {m_presetStack, m_presetMenuButton});

    m_inputSelector = new QComboBox;
    // Follows the font: the input names ("Dante 1+2") were cut off at a fixed pixel width with a raised desktop font.
    m_inputSelector->setFixedWidth(int(120 * QelGui::computeScalingFactor(this)));
    m_inputSelector->setStyleSheet(QStringLiteral("margin-top: 1px;"));
    addGroup(layout, tr("Input"), {m_inputSelector});

    m_linkIndicator = new LedIndicator;
    m_linkIndicator->setMinimumSize(26, 26);
    QGroupBox *syncState = addGroup(layout, tr("Sync State"), {m_linkIndicator});
    // The title is wider than the LED; a group box does not make room for its title by itself.
    syncState->setMinimumWidth(syncState->fontMetrics().horizontalAdvance(syncState->title()) + 24);

    m_muteButton = new QPushButton;
    m_muteButton->setCheckable(true);
    m_muteButton->setMinimumHeight(20);
    m_muteButton->setToolTip(tr("Master Mute"));
    m_muteButton->setStyleSheet(QStringLiteral("margin-top: 1px;"));
    QIcon speaker;
    speaker.addFile(QStringLiteral(":/speaker"), QSize(), QIcon::Normal, QIcon::Off);
    speaker.addFile(QStringLiteral(":/speakermute"), QSize(), QIcon::Normal, QIcon::On);
    speaker.addFile(QStringLiteral(":/speaker-disabled"), QSize(), QIcon::Disabled, QIcon::Off);
    speaker.addFile(QStringLiteral(":/speakermute-disabled"), QSize(), QIcon::Disabled, QIcon::On);
    m_muteButton->setIcon(speaker);
    m_masterGainBox = new QDoubleSpinBox;
    m_masterGainBox->setDecimals(1);
    m_masterGainBox->setRange(-80.0, 20.0);
    m_masterGainBox->setSuffix(tr(" dB"));
    m_masterGainBox->setKeyboardTracking(false);
    m_masterGainSlider = new QSlider(Qt::Horizontal);
    m_masterGainSlider->setRange(-800, 200);
    m_masterGainSlider->setSingleStep(10);
    m_masterGainSlider->setPageStep(50);
    m_masterGainSlider->setMinimumHeight(33);
    m_masterGainSlider->setMaximumHeight(32);
    m_masterGainSlider->setStyleSheet(QStringLiteral("margin: 3px 9px 0;"));
    addGroup(layout, tr("Master Gain"), {m_muteButton, m_masterGainBox, m_masterGainSlider});

    // The heights suit the desktop's usual font; a larger one needs taller fields, and a taller bar to hold them.
    const auto fieldHeight
        = [](QWidget *field, int designed) { return std::max(designed, field->minimumSizeHint().height()); };
    m_deviceNameEdit->setMaximumHeight(fieldHeight(m_deviceNameEdit, 26));
    m_presetSelector->setFixedHeight(fieldHeight(m_presetSelector, 26));
    m_presetNameEdit->setMaximumHeight(fieldHeight(m_presetNameEdit, 24));
    m_presetMenuButton->setFixedHeight(fieldHeight(m_presetMenuButton, 26));
    m_inputSelector->setMaximumHeight(fieldHeight(m_inputSelector, 26));
    m_muteButton->setMaximumHeight(fieldHeight(m_muteButton, 26));
    m_masterGainBox->setFixedHeight(fieldHeight(m_masterGainBox, 26));
    setMaximumHeight(std::max(53, layout->minimumSize().height()));
}

QList<QAction *> PcToolbar::presetActions() const
{
    return {m_saveNewAction, m_revertAction, m_overwriteAction, m_deleteAction, m_exportAction, m_importAction};
}

void PcToolbar::initPresetMenu()
{
    m_presetMenuButton->setIcon(Palette::makeIcon(QStringLiteral("gear32"), Palette::DarkIcon));
    m_presetMenuButton->setText(QString());
    auto *menu = new QMenu(m_presetMenuButton);
    menu->addAction(m_saveNewAction);
    menu->addAction(m_revertAction);
    menu->addAction(m_overwriteAction);
    menu->addAction(m_deleteAction);
    menu->addSeparator();
    menu->addAction(m_exportAction);
    menu->addAction(m_importAction);
    m_presetMenuButton->setMenu(menu);
}

void PcToolbar::init(Device *device)
{
    m_device = device;
    initPresetMenu();
    updatePresetSelector();

    connect(m_device, &Device::activePresetPositionChanged, this, &PcToolbar::onActivePresetChanged);
    // While a preset chosen here loads, the device still reports the one the user left (marked edited by the answer
    // to an edit sent ahead of the recall): the selector keeps the choice until its recall has ended. A recall chosen
    // elsewhere (the device table, the designer) is the newest choice then.
    connect(m_device, &Device::presetRecallAboutToBeSent, this, [this](bool silent) {
        if (silent)
            return;
        ++m_recallsUnderway;
        ++m_recallsSent;
        m_chosenPosition = -1;
    });
    connect(m_device, &Device::presetRecallEnded, this, [this](bool silent) {
        if (silent || m_recallsUnderway == 0 || --m_recallsUnderway > 0)
            return;
        m_chosenPosition = -1;
        updatePresetSelector();
    });
    connect(m_device, &Device::deviceDataChanged, this, &PcToolbar::onDeviceDataChanged);
    connect(m_device, &Device::retrievedPresetList, this, &PcToolbar::updatePresetSelector);
    // Another client may have taken the last free slot or made room, or changed what the active entry is.
    connect(m_device, &Device::retrievedPresetList, this, &PcToolbar::updatePresetActionsEnabledState);
    connect(m_presetSelector, qOverload<int>(&QComboBox::currentIndexChanged), this, &PcToolbar::onPresetSelected);
    connect(m_masterGainSlider, &QSlider::valueChanged, this, &PcToolbar::onMasterGainSlider);
    connect(m_masterGainBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &PcToolbar::onMasterGainBox);
    connect(m_muteButton, &QPushButton::toggled, this, &PcToolbar::onMuteButton);
    connect(m_syncManager, &SyncManager::linkStateChanged, this, &PcToolbar::onLinkStateChanged);
    connect(m_syncManager, &SyncManager::masterGainChanged, this, &PcToolbar::updateMasterGain);
    connect(m_saveNewAction, &QAction::triggered, this, &PcToolbar::startPresetInsertMode);
    connect(m_revertAction, &QAction::triggered, this, &PcToolbar::recallCurrentPreset);
    connect(m_overwriteAction, &QAction::triggered, this, [this] {
        // A value still being typed in a box of this window (a menu leaves the box as it is) is one the window shows:
        // the stored preset takes it.
        QelGui::commitFocusedEditWithin(window());
        m_syncManager->overwriteCurrentPreset();
    });
    connect(m_deleteAction, &QAction::triggered, this, &PcToolbar::deleteCurrentPreset);
    connect(m_exportAction, &QAction::triggered, this, &PcToolbar::exportUserPreset);
    connect(m_importAction, &QAction::triggered, this, &PcToolbar::importUserPreset);
    connect(m_presetNameEdit, &QLineEdit::editingFinished, this, &PcToolbar::prepareAndUploadNewUserPreset);
    m_presetNameEdit->installEventFilter(this);

    updateMasterGain(m_syncManager->masterGain(), m_syncManager->mute());

    onDeviceDataChanged();
    updateInputSelector(Zub::UserInputType(Zub::activeInputIdForDevice(m_device)));
    updateLinkStateIndicator();
    updatePresetActionsEnabledState();
    m_syncManager->resyncPreset();
}

bool PcToolbar::firmwareSupportsUserPresets() const
{
    return m_device && !ZubControllerWindow::isFirmwareUpdateNeeded(m_device->deviceData());
}

void PcToolbar::updateInputSelector(Zub::UserInputType input)
{
    if (!m_device)
        return;
    QVector<Zub::UserInputType> inputs;
    for (quint8 id : Zub::availableInputIds(m_device->deviceData()))
        inputs.append(Zub::UserInputType(id));
    const QSignalBlocker blocker(m_inputSelector);
    m_inputModel->setAvailableInputs(inputs);
    m_inputSelector->setCurrentIndex(m_inputSelector->findData(int(input), Qt::UserRole));
}

void PcToolbar::onInputSelectorChanged()
{
    const QVariant data = m_inputSelector->currentData(Qt::UserRole);
    if (!data.isValid())
        return;
    const auto input = Zub::UserInputType(data.toInt());
    qDebug() << "Setting input" << Zub::nameForUserInput(input) << "...";
    m_syncManager->submitUserInput(input);
}

void PcToolbar::onActivePresetChanged(int position, bool dirty)
{
    // A preset that only became dirty through live edits is not downloaded again.
    if (position != m_presetSelector->currentIndex() || !dirty)
        m_syncManager->resyncPreset();
    updatePresetSelector();
    updatePresetActionsEnabledState();
}

void PcToolbar::onDeviceDataChanged()
{
    m_deviceNameEdit->setText(m_device->name());
    // The amplifier may have come back with other inputs (a card fitted while it was off, flags set elsewhere).
    updateInputSelector(m_syncManager->userInput());
}

void PcToolbar::updatePresetSelector()
{
    if (!m_device)
        return;
    const QSignalBlocker blocker(m_presetSelector);
    m_presetSelector->clear();
    const PresetInfoList list = m_device->presetInfoList();
    const int active = m_device->activePresetPosition();
    const bool dirty = m_device->isActivePresetDirty();
    const bool icons = firmwareSupportsUserPresets();
    for (int position = 0; position < list.size(); ++position) {
        QString text = list.name(position);
        if (position == active && dirty)
            text += QLatin1Char('*');
        if (icons) {
            const bool user = PresetInfoList::Index(list.presetIdx(position)).isUserPreset;
            m_presetSelector->addItem(user ? m_userPresetIcon : m_factoryPresetIcon, text);
        } else {
            m_presetSelector->addItem(text);
        }
    }
    const bool keepChoice = m_chosenPosition >= 0 && m_chosenPosition < list.size();
    m_presetSelector->setCurrentIndex(keepChoice ? m_chosenPosition : active);
}

void PcToolbar::onPresetSelected(int index)
{
    qDebug() << "Recalling preset" << index << "...";
    recall(index);
}

void PcToolbar::recall(int position)
{
    const int sent = m_recallsSent;
    m_syncManager->selectPreset(position);
    if (m_recallsSent != sent && m_recallsUnderway > 0)
        m_chosenPosition = position;
}

void PcToolbar::recallCurrentPreset()
{
    recall(m_presetSelector->currentIndex());
}

void PcToolbar::onMasterGainSlider(int value)
{
    m_masterGainBox->setValue(value / 10.0);
}

bool PcToolbar::isOverlaid() const
{
    return m_syncManager->currentLinkState() == SyncManager::OutOfSync
        || m_syncManager->liveSyncer()->state() == LiveSyncer::FullSyncRunning;
}

void PcToolbar::onMasterGainBox(double value)
{
    {
        const QSignalBlocker blocker(m_masterGainSlider);
        m_masterGainSlider->setValue(int(value * 10));
    }
    submitMasterGainMute(value);
}

void PcToolbar::onMuteButton()
{
    // The device may hold a gain the box cannot show (above its top): while the box shows it, a mute alone keeps it.
    // A gain no write may carry (a device integer above the gain's range) would refuse the mute itself: the mute
    // goes with the gain the box shows.
    const double held = m_syncManager->masterGain();
    const bool keepHeld = QelGui::showsValue(m_masterGainBox, held) && m_syncManager->canSendMasterGain(held);
    submitMasterGainMute(keepHeld ? held : m_masterGainBox->value());
}

void PcToolbar::submitMasterGainMute(double gain)
{
    if (!m_updatingGainUi)
        m_syncManager->submitMasterGainMute(gain, m_muteButton->isChecked());
}

void PcToolbar::updateMasterGain(double gain, bool mute)
{
    m_updatingGainUi = true;
    m_masterGainBox->setValue(gain);
    m_muteButton->setChecked(mute);
    m_updatingGainUi = false;
}

void PcToolbar::onLinkStateChanged()
{
    updateLinkStateIndicator();
    updatePresetActionsEnabledState();
    // Returns the selector to the device's active preset, undoing a choice whose recall failed.
    if (m_syncManager->currentLinkState() == SyncManager::OutOfSync)
        updatePresetSelector();
}

void PcToolbar::updateLinkStateIndicator()
{
    switch (m_syncManager->currentLinkState()) {
    case SyncManager::InSync:
        m_linkIndicator->setBrush(Palette::LinkIndicatorInSync);
        m_linkIndicator->setToolTip(QStringLiteral("In Sync"));
        break;
    case SyncManager::Syncing:
        m_linkIndicator->setBrush(Palette::LinkIndicatorSyncing);
        m_linkIndicator->setToolTip(QStringLiteral("Synchronizing..."));
        break;
    case SyncManager::OutOfSync:
        m_linkIndicator->setBrush(Palette::LinkIndicatorOutOfSync);
        m_linkIndicator->setToolTip(QStringLiteral("Out of Sync"));
        break;
    }
    m_linkIndicator->update();
}

void PcToolbar::updatePresetActionsEnabledState()
{
    if (!m_device)
        return;
    const bool supported = firmwareSupportsUserPresets();
    const PresetInfoList list = m_device->presetInfoList();
    const int active = m_device->activePresetPosition();
    const bool userPresetActive = active >= 0 && PresetInfoList::Index(list.presetIdx(active)).isUserPreset;
    const bool dirty = m_device->isActivePresetDirty();
    const bool room = hasRoomForUserPreset(list);
    const bool ready = m_syncManager->currentLinkState() == SyncManager::InSync && !m_insertMode && supported;

    m_presetMenuButton->setEnabled(supported);
    m_presetMenuButton->setToolTip(supported ? QString() : tr("Firmware on Device doesn't support User Presets"));
    m_saveNewAction->setEnabled(ready && room);
    m_revertAction->setEnabled(ready && dirty);
    m_overwriteAction->setEnabled(ready && userPresetActive && dirty);
    m_deleteAction->setEnabled(ready && userPresetActive);
    m_exportAction->setEnabled(ready);
    m_importAction->setEnabled(ready && room);
}

void PcToolbar::setInsertMode(bool on)
{
    m_insertMode = on;
    m_presetStack->setCurrentIndex(on ? 1 : 0);
    updatePresetActionsEnabledState();
}

void PcToolbar::startPresetInsertMode()
{
    setInsertMode(true);
    const QString base = m_preset->readValue(BaseNameAddress).toString();
    m_presetNameEdit->setText(DevicePreset::makeValidName(tr("My %1").arg(base)));
    m_presetNameEdit->setFocus();
    m_presetNameEdit->selectAll();
}

void PcToolbar::prepareAndUploadNewUserPreset()
{
    if (!m_insertMode)
        return;
    setInsertMode(false);
    // The field also ends when the overlay of a full synchronisation or of a lost link takes the keyboard from it:
    // that is no confirmation, and the preset it would store is no longer the one the user was naming.
    if (isOverlaid())
        return;
    // The field takes any text, also an empty one or a hyphen; the device gets a legal name.
    const QString name = DevicePreset::makeValidName(m_presetNameEdit->text());
    // A legal name may hold any letter, the amplifier's name block only Latin-1: said now, not as a failed upload.
    if (!ZubBin::DeviceBlock::canHoldName(name)) {
        QMessageBox::critical(this, tr("Failed Uploading User Preset"),
                              tr("The amplifier cannot store the name \"%1\": it holds letters other than those of "
                                 "Western European languages.")
                                  .arg(name));
        return;
    }
    m_syncManager->submitCurrentAsNewPreset(name);
}

bool PcToolbar::eventFilter(QObject *object, QEvent *event)
{
    if (object == m_presetNameEdit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Insert mode is off before the hidden edit reports the end of editing, so nothing is stored.
        setInsertMode(false);
        return true;
    }
    return QWidget::eventFilter(object, event);
}

void PcToolbar::deleteCurrentPreset()
{
    const int active = m_device->activePresetPosition();
    if (active < 0)
        return;
    // Unplugged before its pulse noticed: another amplifier may have taken its line since, and would lose its own
    // preset of that number.
    if (!m_device->isOnline()) {
        QelGui::showPlainTextMessage(
            this, QMessageBox::Critical, tr("Failed Deleting User Preset"),
            tr("The preset could not be deleted: \"%1\" is not connected.").arg(m_device->name()));
        return;
    }
    SimpleCommandRequest *request
        = m_device->erasePresetByIdx(PresetInfoList::Index(m_device->presetInfoList().presetIdx(active)));
    // The list is read again only after a delete that worked; a refused one must not pass unnoticed.
    connect(request, &BasicRequest::failed, this, [this, name = m_device->name()](BasicRequest::FailureReason reason) {
        QelGui::showPlainTextMessage(
            this, QMessageBox::Critical, tr("Failed Deleting User Preset"),
            tr("The preset could not be deleted from %1: %2").arg(name, BasicRequest::reasonToString(reason)));
    });
}

QString PcToolbar::startPath() const
{
    return QSettings()
        .value(QLatin1String(UserPresetPathKey), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .toString();
}

void PcToolbar::exportUserPreset()
{
    // A value still being typed in a box of this window is one the window shows, and the file dialog would end its
    // edit only after the preset was copied: it goes in first. Sent on its way, it makes the amplifier's preset differ
    // from the stored one before the amplifier marks it so.
    QelGui::commitFocusedEditWithin(window());
    const bool changed
        = m_device->isActivePresetDirty() || m_syncManager->liveSyncer()->state() == LiveSyncer::ChangesPending;
    const QString filter = m_developerMode ? tr("User Presets (*.pup);;Binary for Debugging (*.bin)")
                                           : tr("User Presets (*.pup)");
    const QString name = changed ? DevicePreset::makeValidName(tr("Export from %1").arg(m_deviceNameEdit->text()))
                                 : m_presetSelector->currentText();
    // The preset shown now, under the name proposed for it: one recalled on the amplifier while the dialog is open
    // replaces the window's preset.
    std::unique_ptr<DevicePreset> clone(m_preset->clone());
    clone->writeValue(PresetNameAddress, name);
    const QString fileName = SaveFileDialog::ask(
        this, tr("Export User Preset..."),
        SaveFileDialog::proposal(startPath(), name, QStringLiteral("pup"), tr("User Preset")), filter);
    if (fileName.isEmpty())
        return;

    bool written = false;
    if (m_developerMode && fileName.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive)) {
        // The image is built from the preset, which may hold what no image can carry.
        try {
            written = BinaryFileImportExport(m_configRepo).exportToFile(clone.get(), fileName);
        } catch (const QelException &e) {
            qWarning().noquote() << "Exporting the user preset image failed:" << e.message();
        }
    } else {
        try {
            clone->saveFile(fileName);
            written = true;
        } catch (const PresetSaveFailed &e) {
            qWarning() << "Exporting the user preset failed:" << e.what();
        }
    }
    if (!written) {
        QelGui::showPlainTextMessage(this, QMessageBox::Critical, tr("Error Exporting Preset"),
                                     tr("The preset could not be exported to %1.").arg(fileName));
        return;
    }
    QSettings().setValue(QLatin1String(UserPresetPathKey), fileName);
}

void PcToolbar::importUserPreset()
{
    const QString fileName = QFileDialog::getOpenFileName(
        this, tr("Import User Preset..."), SaveFileDialog::openStart(startPath()), tr("User Presets (*.pup)"));
    if (fileName.isEmpty())
        return;

    QFile file(fileName);
    int unreadValues = 0;
    std::unique_ptr<DevicePreset> preset(PresetXmlReader::buildPreset(&file, m_configRepo, nullptr, &unreadValues));
    if (!preset) {
        showImportError(tr("The preset file %1 could not be read.").arg(fileName));
        return;
    }
    // An item whose value does not read keeps its default: the amplifier would get a preset other than the file's.
    if (unreadValues > 0) {
        qWarning().noquote() << "The user preset file" << fileName << "holds" << unreadValues
                             << "values that cannot be read";
        showImportError(tr("The preset file %1 holds values that cannot be read.").arg(fileName));
        return;
    }
    const QString presetName = preset->readValue(PresetNameAddress).toString();
    if (preset->presetTypeId() != UserPresetTypeId) {
        showImportError(tr("The preset \"%1\" is not of a supported type.").arg(presetName));
        return;
    }
    // A typo or a damaged file must not reach the amplifier: nothing with a value outside its range is sent.
    const QString illegal = DeviceValue::illegalValuesText(preset.get());
    if (!illegal.isEmpty()) {
        qWarning().noquote() << "The user preset file" << fileName << "holds values outside their ranges:" << illegal;
        showImportError(tr("The preset \"%1\" holds values outside their ranges and was not imported: %2.")
                            .arg(presetName, illegal));
        return;
    }
    // Refused before anything is sent: stored, such a filter would fail the upload after the base preset was read.
    const QString filters = importedFiltersWithoutDesign(preset.get());
    if (!filters.isEmpty()) {
        qWarning().noquote() << "The user preset file" << fileName << "holds filters that cannot be built:" << filters;
        showImportError(
            tr("The preset \"%1\" holds filters of an order their characteristic does not have and was not imported: "
               "%2.")
                .arg(presetName, filters));
        return;
    }
    const QString unequalInputs = importedUnequalLinkedInputs(preset.get());
    if (!unequalInputs.isEmpty()) {
        qWarning().noquote() << "The user preset file" << fileName
                             << "links inputs with different values:" << unequalInputs;
        showImportError(tr("The preset \"%1\" links inputs whose values differ and was not imported: inputs %2.")
                            .arg(presetName, unequalInputs));
        return;
    }
    // A hand-edited name the amplifier cannot hold (too long, characters outside the name's) is stored as the
    // preset's rules make it valid, not cut short by the image.
    if (!DevicePreset::isValidName(presetName))
        preset->writeValue(PresetNameAddress, DevicePreset::makeValidName(presetName));
    const PresetInfoList::Index base = Zub::basePresetIndex(preset.get());
    const QString baseName = preset->readValue(BaseNameAddress).toString();
    const QString nameOnDevice = m_device->presetInfoList().nameByPresetIdx(base);
    if (nameOnDevice.isNull() || nameOnDevice != baseName) {
        qDebug() << "The user preset file" << fileName << "refers to the base preset" << baseName << base
                 << "; the device" << m_device->name() << "has" << nameOnDevice << "there";
        showImportError(tr("The preset \"%1\" refers to a base preset that is not found on the device \"%2\".")
                            .arg(presetName, m_device->name()));
        return;
    }
    const QString problem = m_device->sendingProblem(preset.get());
    if (!problem.isEmpty()) {
        showImportError(tr("The preset \"%1\" cannot be written to the device \"%2\": %3")
                            .arg(presetName, m_device->name(), problem));
        return;
    }
    // Unplugged while the file was chosen: another amplifier may have taken its line since, and would store it.
    if (!m_device->isOnline()) {
        showImportError(
            tr("The preset \"%1\" was not imported: \"%2\" is no longer connected.").arg(presetName, m_device->name()));
        return;
    }
    // A synchronisation begun while the file was chosen (another client recalled a preset), or a link lost meanwhile:
    // the window no longer knows what the amplifier runs, and the preset would be stored behind its overlay.
    if (isOverlaid()) {
        showImportError(tr("The preset \"%1\" was not imported: the window is not in sync with \"%2\".")
                            .arg(presetName, m_device->name()));
        return;
    }
    m_syncManager->submitNewUserPreset(std::move(preset));
}

void PcToolbar::showImportError(const QString &text)
{
    // The texts quote file, preset and device names, which read as markup would lose their "<...>" parts.
    QelGui::showPlainTextMessage(this, QMessageBox::Critical, tr("Error Importing Preset"), text);
}
