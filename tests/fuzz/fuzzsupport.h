#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdlib>

// Helpers shared by the fuzz targets.
namespace FuzzSupport {

// Parsers log every input they drop; at millions of runs that output only slows the fuzzer down.
inline void silenceLogging()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

// An invariant that must hold for any input; a violation is reported to the fuzzer as a crash.
inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace FuzzSupport
