/*
 * Holds the widget settings that component editors share, so that units, ranges and decimals are
 * the same wherever they are used.
 */
#include "system/views/componentwidgets.h"

#include "system/model/loudspeakercomponentobject.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSignalBlocker>

namespace ComponentWidgets {

void updateFilterSelection(QComboBox *selector, const LoudspeakerComponentObject *component)
{
    const QStringList settings = component ? component->speakerDescription().filterSettings : QStringList();
    selector->setVisible(settings.size() > 1);
    // One setting leaves nothing to choose. A null component has an empty list and ends here too,
    // before it is dereferenced below.
    if (settings.size() <= 1)
        return;
    // Clearing and refilling change the current index, which would otherwise be signalled like a
    // choice by the user.
    const QSignalBlocker blocker(selector);
    selector->clear();
    for (int i = 0; i < settings.size(); ++i)
        selector->addItem(settings.at(i), i);
    // A setting without an entry gives -1, which leaves nothing selected.
    selector->setCurrentIndex(selector->findData(component->filterSetting()));
}

void setUpWeightBox(QDoubleSpinBox *box)
{
    box->setReadOnly(true);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setSuffix(QStringLiteral(" kg"));
    box->setRange(0, 9999);
    box->setDecimals(2);
}

void setUpAngleBox(QDoubleSpinBox *box)
{
    box->setRange(-90, 90);
    box->setSuffix(QStringLiteral("°"));
    box->setDecimals(1);
}

void setUpGainBox(QDoubleSpinBox *box)
{
    box->setSuffix(QStringLiteral(" dB"));
    box->setDecimals(1);
    box->setRange(-200, 20);
}

} // namespace ComponentWidgets
