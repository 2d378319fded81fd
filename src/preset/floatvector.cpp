#include "floatvector.h"

FloatVector::FloatVector(const QVector<float> &other)
    : QVector<float>(other)
{
}

int FloatVector::metaTypeId()
{
    // Without registered comparators QVariant compares the shared data pointers, so two equal vectors would
    // count as a change.
    static const int id = [] {
        const int registered = qRegisterMetaType<FloatVector>("FloatVector");
        QMetaType::registerComparators<FloatVector>();
        return registered;
    }();
    return id;
}
