// Reads arbitrary bytes as the flash programmer's layout file: a file it accepts names at least one region, each
// once, each a single word.
#include "zubdeveloper/project/flashlayout.h"

#include "fuzzsupport.h"

#include <QSet>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), int(size));
    QStringList names;
    QString error;
    if (FlashLayout::parse(content, &names, &error)) {
        FuzzSupport::check(!names.isEmpty());
        FuzzSupport::check(QSet<QString>(names.begin(), names.end()).size() == names.size());
        for (const QString &name : qAsConst(names)) {
            FuzzSupport::check(!name.isEmpty());
            FuzzSupport::check(!name.contains(QLatin1Char(' ')) && !name.contains(QLatin1Char('\n')));
        }
    } else {
        FuzzSupport::check(!error.isEmpty());
        FuzzSupport::check(names.isEmpty());
    }
    return 0;
}
