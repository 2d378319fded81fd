/*
 * Gives output pages a LimiterEditor each and copies limiter settings from the edited preset into
 * another one. Pages are built through fillOutputGroupWidget, which collects the editors in
 * m_editors, and reloadOutput later picks one from that list by output number. The amplifier
 * characteristic is fetched once in the constructor and shared by the editors and copyToPreset. A
 * changed device type, or a changed characteristic key in the working preset, makes the editors
 * adjust to the new loads.
 */
#include "zubdeveloper/window/limiterconfigurationwidget.h"

#include "editorwidgets/limitereditor.h"
#include "preset/devicepreset.h"
#include "preset/treeitembatchaddress.h"
#include "preset/tuvtags.h"
#include "presetlogic/amplifiercharacteristic.h"
#include "presetlogic/zubpresetcontext.h"
#include "presetlogic/zubpresethelper.h"
#include "zubdeveloper/project/presetmanager.h"

#include <QVBoxLayout>

#include <algorithm>

using namespace TuvTags;

LimiterConfigurationWidget::LimiterConfigurationWidget(PresetManager *manager, QWidget *parent)
    : AbstractConfigurationWidget(manager, true, false, parent)
    , m_characteristic(manager->amplifierCharacteristic())
{
    // Every editor follows the new device's characteristic, also those on tabs not shown.
    const auto refreshEditors = [this] {
        // The list is read when a signal arrives, not when it is connected, so editors created
        // after this constructor are reached too.
        for (LimiterEditor *editor : qAsConst(m_editors))
            editor->onDeviceTypeChange();
    };
    connect(manager, &PresetManager::deviceTypeChanged, this, refreshEditors);
    // A new bridging mode gives the same device type other loads on its outputs.
    const TreeItemAddress characteristic = ZubPresetContext::keyAddress(ZubPresetContext::Characteristic);
    // The working preset reports changes of all its values here, so the handler filters by address
    // and refreshes the editors for the characteristic key alone.
    connect(manager->workingPreset(), &DevicePreset::valueChanged, this,
            [refreshEditors, characteristic](const TreeItemAddress &address) {
                if (address == characteristic)
                    refreshEditors();
            });
}

LimiterConfigurationWidget::~LimiterConfigurationWidget() = default;

QString LimiterConfigurationWidget::title() const
{
    return tr("Limiter");
}

QString LimiterConfigurationWidget::copyButtonText() const
{
    return tr("Copy Limiter Settings to ...");
}

bool LimiterConfigurationWidget::displaysRealOutputsOnly() const
{
    return true;
}

// Built once on first use and shared by later calls. The wildcard stands in the place of the
// output index, so one batch covers the outputs of whichever preset it is applied to.
const TreeItemBatchAddress &LimiterConfigurationWidget::copiedValueAddrs()
{
    static const TreeItemBatchAddress values = [] {
        TreeItemBatchAddress batch {TuvTags::Device, Output, TreeItemBatchAddress::Wildcard {}, Impedance};
        batch << TreeItemBatchAddress {TuvTags::Device, Output, TreeItemBatchAddress::Wildcard {}, LimiterType};
        return batch;
    }();
    return values;
}

// These addresses have a second wildcard behind the limiter kind, because an output can hold
// several items of one kind. They are copied as whole items with Zub::copyItems, unlike the single
// values above.
const TreeItemBatchAddress &LimiterConfigurationWidget::copiedItemAddrs()
{
    static const TreeItemBatchAddress items = [] {
        using W = TreeItemBatchAddress::Wildcard;
        TreeItemBatchAddress batch {TuvTags::Device, Output, W {}, BandRmslimiter, W {}};
        for (QLatin1String kind : {BandPeaklimiter, Rmslimiter, Peaklimiter})
            batch << TreeItemBatchAddress {TuvTags::Device, Output, W {}, kind, W {}};
        return batch;
    }();
    return items;
}

void LimiterConfigurationWidget::fillOutputGroupWidget(QWidget *page, int output)
{
    auto *layout = new QVBoxLayout(page);
    auto *editor = new LimiterEditor(m_characteristic, preset(), output, page);
    layout->addWidget(editor);
    // The position in this list serves as the output number in reloadOutput, so pages have to be
    // filled in output order, starting at 0.
    m_editors.append(editor);
}

void LimiterConfigurationWidget::reloadOutput(int output)
{
    // QList::value gives a null pointer for an index outside the list, so an output without an
    // editor is skipped.
    if (LimiterEditor *editor = m_editors.value(output))
        editor->reload();
}

void LimiterConfigurationWidget::copyToPreset(DevicePreset *target) const
{
    const TreeItemBatchAddress impedanceAddrs {TuvTags::Device, Output, TreeItemBatchAddress::Wildcard {}, Impedance};
    // Read before anything is copied: the loop at the end compares these old impedances with the
    // new ones to find the outputs whose load really changed.
    const QVariantList impedances = readValues(target, impedanceAddrs);
    Zub::copyValues(preset(), target, copiedValueAddrs());
    Zub::copyItems(preset(), target, copiedItemAddrs());

    // The amplifier's maximum power follows a copied impedance, as the editor sets it; a user's amplifier keeps its.
    if (!m_characteristic || m_characteristic->isUserAmp())
        return;
    // The characteristic counts real outputs from 0, while preset addresses count the virtual
    // outputs before them as well. With 2 virtual outputs below, i = 0 asks for the power of
    // amplifier output 0 and writes it to preset output 2.
    const int below = Zub::nVirtualOutputsBelow(target);
    // The smaller count is the limit, so neither the target's real outputs nor the amplifier's
    // outputs are overrun when the two differ.
    const int real = std::min(Zub::nRealOutputs(target), m_characteristic->nOutputs());
    for (int i = 0; i < real && below + i < impedances.size(); ++i) {
        const TreeItemAddress output = outputAddress(below + i);
        const QVariant impedance = target->readValue(output.child(Impedance));
        // An output whose impedance stayed the same keeps its maximum power, even one that was set
        // by hand, and an output without that value does not get one.
        if (impedance != impedances.at(below + i) && target->hasAddress(output.child(Maxw)))
            target->writeValue(output.child(Maxw), m_characteristic->power(i, impedance.toDouble()));
    }
}
