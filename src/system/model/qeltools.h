#pragma once

#include <QObject>

#include <memory>
#include <utility>

namespace QelTools {

// Lets go of a QObject through the event loop, so an object dropped while one of its own slots or signals runs
// can still finish it.
struct DeferredDeleter
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

template <typename T>
using qup = std::unique_ptr<T, DeferredDeleter>;

template <typename T, typename... Args>
qup<T> make_qup(Args &&...args)
{
    return qup<T>(new T(std::forward<Args>(args)...));
}

} // namespace QelTools
