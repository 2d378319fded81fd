#pragma once

// Objects that benchmarks make once and share between their runs. A function-local static would be destroyed after
// main has returned, when the application object is gone: project objects then save into closed databases and
// widgets outlive their application. These live until the last benchmark has run instead.

#include <functional>
#include <memory>
#include <utility>

// Runs the routine after the benchmarks, in the reverse order of registration, while the application object exists;
// defined in benchmain.cpp.
void atBenchExit(std::function<void()> routine);

// Takes the object over until the benchmarks have run; use it as static T &t = keptUntilBenchExit(...).
template<typename T> T &keptUntilBenchExit(std::unique_ptr<T> object)
{
    T *kept = object.release();
    atBenchExit([kept] { delete kept; });
    return *kept;
}

template<typename T, typename... Args> T &keptUntilBenchExit(Args &&...args)
{
    return keptUntilBenchExit(std::make_unique<T>(std::forward<Args>(args)...));
}
