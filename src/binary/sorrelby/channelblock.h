#pragma once

#include "binary/shared/flagfield.h"
#include "binary/shared/structwrapperbase.h"
#include "binary/shared/tbiquad.h"
#include "binary/sorrelby/namefield.h"

#include <QString>
#include <QtGlobal>

namespace Sorrelby {

// What the input and output records of a Sorrelby image have alike: a name, biquad slots, gain, delay, a settings
// library id, a group number and a flags word whose one-bit flags are set and cleared through setFlag.
template<typename T> class ChannelBlock : public StructWrapperBase<T>
{
public:
    using StructWrapperBase<T>::StructWrapperBase;
    using StructWrapperBase<T>::raw;

    QString name() const { return NameField::read(nameField()); }
    void setName(const QString &name) { NameField::write(nameField(), name); }
    quint16 gain() const { return raw()->gain; }
    void setGain(quint16 value) { raw()->gain = value; }
    quint16 delay() const { return raw()->delay; }
    void setDelay(quint16 value) { raw()->delay = value; }
    quint16 settingsLibId() const { return raw()->settingsLibId; }
    void setSettingsLibId(quint16 value) { raw()->settingsLibId = value; }
    quint8 groupNo() const { return raw()->groupNo; }
    void setGroupNo(quint8 value) { raw()->groupNo = value; }

    quint16 flags() const { return raw()->flags; }
    bool hasFlag(quint16 bit) const { return (quint16(raw()->flags) & bit) != 0; }
    void setFlag(quint16 bit, bool on)
    {
        Shared::setFlag(raw()->flags, bit, on);
    }

    // Biquad slot k of the channel, 12 bytes each.
    tBiquad *rawBiquad(int k) const { return this->template resolve<tBiquad>(raw()->biquads, k); }

private:
    char *nameField() const { return this->resolve(raw()->name, 0, NameField::Size); }
};

} // namespace Sorrelby
