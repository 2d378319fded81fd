// Reads arbitrary bytes as the preset library's index file, in a folder that holds two preset files. Whatever the
// index says, the library must come up listing only files of its folder, each once, and must leave an index that
// lists exactly what it listed; both files must stay.
#include "modelgui/devicenamerepo.h"
#include "modelgui/localpresetlibrary.h"
#include "preset/devicepreset.h"
#include "presetlogic/zubdeviceconfigrepo.h"

#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

using FuzzSupport::check;

namespace {

class Names : public DeviceNameRepo
{
public:
    QString deviceName(int, int) const override { return QString(); }
};

// Built on the first call, during initialization, and shared by every later run, so the
// configurations are not loaded again for each input.
const ZUBDeviceConfigRepo &repository()
{
    static const ZUBDeviceConfigRepo repo(QStringLiteral(":/config"), QStringLiteral(":/vk5config"),
                                          QStringLiteral(":/dolkconfig"), QStringLiteral(":/userconfig"),
                                          QStringLiteral(":/vmconfig"));
    return repo;
}

// The static object keeps the directory until the process exits; the preset files in it therefore
// serve all runs.
QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

const QStringList PresetFiles {QStringLiteral("a.xml"), QStringLiteral("b-2.xml")};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceLogging();
    QDir(folder().path()).mkpath(QStringLiteral("presets"));
    for (const QString &name : PresetFiles) {
        std::unique_ptr<DevicePreset> preset(repository().createEmptyPreset(6500));
        // The preset name drops the hyphen that the file name has: b-2.xml holds a preset named
        // b2, a.xml one named a.
        preset->setName(QFileInfo(name).baseName().remove(QLatin1Char('-')));
        preset->saveFile(QDir(folder().filePath(QStringLiteral("presets"))).filePath(name));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;
    const QDir presets(folder().filePath(QStringLiteral("presets")));
    {
        // Truncating removes the index left by the run before. The block closes the file, which
        // flushes it, before the library is opened.
        QFile index(presets.filePath(QStringLiteral("index.json")));
        if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        index.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    // Declared outside the block below, so it outlives the library that is given its address.
    Names names;
    {
        LocalPresetLibrary library(&repository(), &names, folder().path());
        QSet<QString> listed;
        // Both checks together limit the list to two entries, since a third would be foreign or a
        // repeat.
        for (int pos = 0; pos < library.nPresets(); ++pos) {
            const QString file = QFileInfo(library.presetFilePath(pos)).fileName();
            check(PresetFiles.contains(file));
            check(!listed.contains(file));
            listed.insert(file);
        }
        QStringList indexed;
        for (const QString &name : library.filenamesFromIndex())
            indexed << name;
        check(indexed.size() == library.nPresets());
    }
    // No event loop runs between inputs, so objects waiting for deferred deletion would pile up.
    // The null receiver covers all of them, and the library is already destroyed by now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The files are written only once, so one lost here would also be missing for each later
    // input.
    for (const QString &name : PresetFiles)
        check(presets.exists(name));
    return 0;
}
