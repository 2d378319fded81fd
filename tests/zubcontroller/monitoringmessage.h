#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QVector>

namespace ControllerTest {

// The message data of a monitoring message with these linear input and output levels and no extensions.
inline QByteArray monitoring(const QVector<float> &in, const QVector<float> &out)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream.setFloatingPointPrecision(QDataStream::SinglePrecision);
    stream << quint8(1) << quint8(in.size()) << quint8(out.size()) << quint8(0);
    for (float v : in + out)
        stream << v;
    return bytes;
}

} // namespace ControllerTest
