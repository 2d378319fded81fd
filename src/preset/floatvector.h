#pragma once

#include <QMetaType>
#include <QVector>

// A whole coefficient vector (FIR filters) held as one tree item value. Its own class, so that variants of it
// carry the meta-type name "FloatVector" and compare element-wise.
class FloatVector : public QVector<float>
{
public:
    using QVector<float>::QVector;
    FloatVector() = default;
    FloatVector(const QVector<float> &other);

    // Registers the type under "FloatVector" with its comparators (once) and returns its meta-type id.
    static int metaTypeId();
};

Q_DECLARE_METATYPE(FloatVector)
