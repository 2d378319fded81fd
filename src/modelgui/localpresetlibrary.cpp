#include "modelgui/localpresetlibrary.h"

#include "modelgui/devicenamerepo.h"
#include "modelgui/readpresetvalueor.h"
#include "preset/devicepreset.h"
#include "preset/devicevalue.h"
#include "preset/presetxmlreader.h"
#include "preset/qelexception.h"
#include "preset/treeitemaddress.h"
#include "preset/tuvtags.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <memory>

namespace {

class IndexReadFailed : public QelException
{
public:
    explicit IndexReadFailed(const QString &reason)
        : QelException(QStringLiteral("Failed to read index: %1.").arg(reason))
    {
    }
};

const QString PresetsFolder = QStringLiteral("presets");
const QString FileSuffix = QStringLiteral(".xml");

// The part of a file name that the index records.
QString baseNameOf(const QString &fileName)
{
    return fileName.section(QLatin1Char('.'), 0, 0);
}

// What the library lists may be sent to a device: a preset whose file holds values outside their ranges is refused.
void checkValuesInRange(const DevicePreset *preset, const QString &fileName)
{
    const QString illegal = DeviceValue::illegalValuesText(preset);
    if (!illegal.isEmpty()) {
        throw TreeImportFailure(
            QStringLiteral("The preset file %1 holds values outside their ranges: %2").arg(fileName, illegal));
    }
}

// A value that does not read keeps its item's default: listed, the preset would go to a device with it, and a rename
// or an overwrite would put it in the file in place of the value.
void checkValuesReadable(int unreadValues, const QString &fileName)
{
    if (unreadValues > 0) {
        throw TreeImportFailure(
            QStringLiteral("The preset file %1 holds %2 values that cannot be read.").arg(fileName).arg(unreadValues));
    }
}

} // namespace

LocalPresetLibrary::LocalPresetLibrary(const DeviceConfigRepo *configRepo, const DeviceNameRepo *nameRepo,
                                       const QString &folder, QObject *parent)
    : AbstractPresetLibrary(parent)
    , m_dir(folder)
    , m_configRepo(configRepo)
    , m_nameRepo(nameRepo)
{
    if (!m_dir.cd(PresetsFolder)) {
        if (!m_dir.mkpath(PresetsFolder) || !m_dir.cd(PresetsFolder)) {
            qCritical() << "Failed to create presets library. Saving presets locally won't work.";
            // Writes must fail here rather than put presets and an index into the folder above.
            m_dir.setPath(m_dir.filePath(PresetsFolder));
            return;
        }
    }
    qDebug() << "Local preset library will be stored in" << m_dir.absolutePath();
    rescan();
    connect(this, &AbstractPresetLibrary::presetAdded, this, &LocalPresetLibrary::libraryChanged);
    connect(this, &AbstractPresetLibrary::presetDeleted, this, &LocalPresetLibrary::libraryChanged);
    connect(this, &AbstractPresetLibrary::presetChanged, this, &LocalPresetLibrary::libraryChanged);
    connect(this, &AbstractPresetLibrary::presetsMoved, this, &LocalPresetLibrary::libraryChanged);
    connect(this, &AbstractPresetLibrary::libraryResetted, this, &LocalPresetLibrary::libraryChanged);
}

LocalPresetLibrary::~LocalPresetLibrary() = default;

bool LocalPresetLibrary::isValidBaseName(const QString &baseName)
{
    static const QRegularExpression rule(QStringLiteral("^[0-9a-zA-Z_\\-]{1,100}$"));
    return rule.match(baseName).hasMatch();
}

bool LocalPresetLibrary::isIndexableFileName(const QString &fileName)
{
    const QString baseName = baseNameOf(fileName);
    return isValidBaseName(baseName) && fileName == baseName + FileSuffix;
}

QString LocalPresetLibrary::newFileName()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces) + FileSuffix;
}

void LocalPresetLibrary::rescan()
{
    m_fileNames.clear();
    m_unreadFileNames.clear();
    // Presets handed out earlier stay valid until control returns to the event loop.
    for (DevicePreset *preset : qAsConst(m_presets))
        preset->deleteLater();
    m_presets.clear();

    QStringList fileNames;
    try {
        fileNames = filenamesFromIndex();
    } catch (const IndexReadFailed &e) {
        qWarning().noquote() << e.message() << "Ordering LocalPresetLibrary by mdate.";
        fileNames = filenamesByModificationTime();
    }
    for (const QString &name : qAsConst(fileNames)) {
        try {
            addPreset(name, false);
            continue;
        } catch (const PresetLoadFailed &e) {
            qWarning().noquote() << "Ignoring incomprehensible xml-file in library." << e.message();
        } catch (const TreeImportFailure &e) {
            qWarning().noquote() << "Ignoring a preset of the library that no device may be given." << e.message();
        }
        // A file that is there but does not read now (a device type or a range of another version) stays in the
        // index, so that a later scan lists it again: left out of the index, no scan would look at it any more.
        if (m_dir.exists(name) && isIndexableFileName(name))
            m_unreadFileNames << name;
    }
    updateIndex();
    emit libraryResetted();
}

QStringList LocalPresetLibrary::filenamesByModificationTime()
{
    QStringList result;
    const QStringList found = m_dir.entryList({QStringLiteral("*") + FileSuffix}, QDir::Files,
                                              QDir::Time | QDir::Reversed);
    for (const QString &name : found) {
        if (isIndexableFileName(name)) {
            result << name;
            continue;
        }
        // Someone else's file keeps its name; the scan then leaves it out as no preset.
        QFile file(m_dir.absoluteFilePath(name));
        if (!std::unique_ptr<DevicePreset>(PresetXmlReader::buildPreset(&file, m_configRepo))) {
            result << name;
            continue;
        }
        // The index records the part before the first dot followed by ".xml" (a further dot, another case of the
        // suffix, a character the index refuses): that would name no file, and the next scan would drop the preset.
        const QString fresh = newFileName();
        if (!m_dir.rename(name, fresh)) {
            // A folder that takes no renames takes no index either, so every scan lists its files by name.
            qWarning().noquote() << "Cannot rename" << name << "to" << fresh
                                 << "in the preset library; listed as it is.";
            result << name;
            continue;
        }
        qInfo().noquote() << "Renamed" << name << "to" << fresh << "in the preset library.";
        result << fresh;
    }
    return result;
}

QStringList LocalPresetLibrary::filenamesFromIndex() const
{
    QFile file(indexFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw IndexReadFailed(QStringLiteral("index.json couldn't be opened."));
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        throw IndexReadFailed(QStringLiteral("index.json is no valid JSON object."));
    // The library writes its list always, an empty one too: an index without one lists nothing of the folder, and
    // taken for an empty library it would be written back so, leaving every preset out for good.
    const QJsonValue list = document.object().value(QStringLiteral("presets"));
    if (!list.isArray())
        throw IndexReadFailed(QStringLiteral("index.json holds no list of presets."));
    const QJsonArray presets = list.toArray();

    QStringList result;
    QSet<QString> seen;
    for (const QJsonValue &element : presets) {
        const QJsonObject entry = element.toObject();
        if (!entry.contains(QStringLiteral("fnam")))
            throw IndexReadFailed(QStringLiteral("index.json contains entry without fnam."));
        const QString baseName = entry.value(QStringLiteral("fnam")).toString();
        if (!isValidBaseName(baseName))
            throw IndexReadFailed(QStringLiteral("Invalid fnam: ") + baseName);
        // A second entry of one file would list it twice, and deleting one would take the other's file.
        if (seen.contains(baseName)) {
            qWarning().noquote() << "index.json names" << baseName << "twice; the second entry is dropped.";
            continue;
        }
        seen.insert(baseName);
        result << baseName + FileSuffix;
    }
    return result;
}

bool LocalPresetLibrary::updateIndex()
{
    QJsonArray presets;
    for (const QString &name : m_fileNames + m_unreadFileNames)
        presets.append(QJsonObject {{QStringLiteral("fnam"), baseNameOf(name)}});
    const QJsonObject top {{QStringLiteral("presets"), presets}};

    QSaveFile file(indexFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        qCritical() << "index.json couldn't be opened for writing.";
        return false;
    }
    const QByteArray content = QJsonDocument(top).toJson(QJsonDocument::Indented);
    // commit() does not see its own flush fail (a full disk) and would put a cut index in place of the old one.
    if (file.write(content) != content.size() || !file.flush() || !file.commit()) {
        qCritical() << "Failed to write index.json.";
        return false;
    }
    return true;
}

void LocalPresetLibrary::addPreset(const QString &fileName, bool emitSignal)
{
    // Two entries of one file: deleting either would take the other's preset too.
    if (m_fileNames.contains(fileName))
        throw QelException(QStringLiteral("The preset file \"%1\" is in the library already.").arg(fileName));
    // A file elsewhere is none of the library's: deleting its preset would remove it.
    QFile file(m_dir.absoluteFilePath(fileName));
    int unreadValues = 0;
    DevicePreset *preset = file.exists() && !fileName.contains(QLatin1Char('/'))
        ? PresetXmlReader::buildPreset(&file, m_configRepo, this, &unreadValues)
        : nullptr;
    if (!preset)
        throw PresetLoadFailed(fileName);
    // A hand-edited or damaged file stays out.
    std::unique_ptr<DevicePreset> read(preset);
    checkValuesReadable(unreadValues, fileName);
    checkValuesInRange(preset, fileName);
    QString listedName = fileName;
    if (emitSignal && !isIndexableFileName(fileName)) {
        // The index records the part before the first dot followed by ".xml": under its own name the next scan would
        // refuse the whole index, or look for another file and drop the preset. A scan without index renames such
        // files alike.
        listedName = newFileName();
        if (!m_dir.rename(fileName, listedName)) {
            throw QelException(
                QStringLiteral("The preset file \"%1\" cannot be renamed to \"%2\" for the library's index.")
                    .arg(fileName, listedName));
        }
        qInfo().noquote() << "Renamed" << fileName << "to" << listedName << "in the preset library.";
    }
    m_fileNames << listedName;
    m_presets << read.release();
    const bool wasUnread = m_unreadFileNames.removeOne(listedName);
    if (emitSignal) {
        // Outside a scan, which writes the index once at its end: an entry the index lacks is gone at the next scan.
        if (!updateIndex()) {
            m_fileNames.removeLast();
            delete m_presets.takeLast();
            if (wasUnread)
                m_unreadFileNames << listedName;
            if (listedName != fileName)
                m_dir.rename(listedName, fileName);
            throw indexWriteFailed();
        }
        emit presetAdded(nPresets() - 1);
    }
}

int LocalPresetLibrary::newPreset(const DevicePreset *preset)
{
    const QString fileName = newFileName();
    preset->saveFile(m_dir.absoluteFilePath(fileName));
    try {
        addPreset(fileName, true);
    } catch (const QelException &) {
        // Not listed, so nothing may stay that a scan without index would read again.
        m_dir.remove(fileName);
        throw;
    }
    return nPresets() - 1;
}

void LocalPresetLibrary::overwritePreset(int pos, const DevicePreset *preset)
{
    DevicePreset *listed = m_presets.at(pos);
    // The file first: a failed write leaves the listed preset as it was.
    const std::unique_ptr<DevicePreset> changed(listed->clone());
    changed->copyStateFrom(*preset);
    // The next scan would drop a file with values outside their ranges, and the preset with it.
    checkValuesInRange(changed.get(), m_fileNames.at(pos));
    changed->saveFile(presetFilePath(pos));
    listed->copyStateFrom(*preset);
    emit presetChanged(pos);
}

void LocalPresetLibrary::renamePreset(int pos, const QString &name)
{
    DevicePreset *listed = m_presets.at(pos);
    // The file gives a name back without blanks at its end: that is the name the clash is looked for with, and the
    // one listed. A blank at the front stays, for setName to refuse.
    QString kept = name;
    while (kept.endsWith(QLatin1Char(' ')))
        kept.chop(1);
    if (presetNamesOfType(listed->presetTypeId()).contains(kept))
        throw NameExists(name);
    const std::unique_ptr<DevicePreset> changed(listed->clone());
    changed->setName(kept);
    changed->saveFile(presetFilePath(pos));
    listed->setName(kept);
    emit presetChanged(pos);
}

void LocalPresetLibrary::movePreset(int from, int to)
{
    qDebug() << "moving preset" << from << to;
    if (from == to)
        return;
    m_presets.move(from, to);
    m_fileNames.move(from, to);
    // The next scan would give the old order back.
    if (!updateIndex()) {
        m_presets.move(to, from);
        m_fileNames.move(to, from);
        throw indexWriteFailed();
    }
    emit presetsMoved(from, from, to > from ? to + 1 : to);
}

void LocalPresetLibrary::deletePreset(int pos)
{
    // A file that is gone already leaves all the same; one the folder keeps would be listed again by the next scan.
    QFile file(presetFilePath(pos));
    if (!file.remove() && file.exists()) {
        throw QelException(
            QStringLiteral("Failed to delete preset \"%1\": %2").arg(file.fileName(), file.errorString()));
    }
    m_fileNames.removeAt(pos);
    m_presets.takeAt(pos)->deleteLater();
    updateIndex();
    emit presetDeleted(pos);
}

void LocalPresetLibrary::reloadPreset(int pos)
{
    // Read into a copy first: a file that fails, or holds values outside their ranges, leaves the listed preset.
    DevicePreset *listed = m_presets.at(pos);
    QFile file(presetFilePath(pos));
    int unreadValues = 0;
    const std::unique_ptr<DevicePreset> reloaded(
        PresetXmlReader::buildPreset(&file, m_configRepo, nullptr, &unreadValues));
    if (!reloaded)
        throw PresetLoadFailed(file.fileName());
    // The file holds no context: the listed preset keeps its own.
    reloaded->setContext(listed->context());
    checkValuesReadable(unreadValues, m_fileNames.at(pos));
    checkValuesInRange(reloaded.get(), m_fileNames.at(pos));
    listed->copyStateFrom(*reloaded);
    // The file may hold another name or type than the list shows.
    emit presetChanged(pos);
}

void LocalPresetLibrary::deleteAllFiles()
{
    for (const QString &name : qAsConst(m_fileNames))
        m_dir.remove(name);
    QFile::remove(indexFilePath());
}

int LocalPresetLibrary::nPresets() const
{
    return m_presets.size();
}

DevicePreset *LocalPresetLibrary::preset(int pos) const
{
    return m_presets.at(pos);
}

QStringList LocalPresetLibrary::presetNames() const
{
    QStringList names;
    for (const DevicePreset *preset : m_presets)
        names << preset->getName();
    return names;
}

QStringList LocalPresetLibrary::presetNamesOfType(int presetTypeId) const
{
    QStringList names;
    for (const DevicePreset *preset : m_presets) {
        if (preset->presetTypeId() == presetTypeId)
            names << preset->getName();
    }
    return names;
}

QStringList LocalPresetLibrary::presetTypes() const
{
    const TreeItemAddress nUnitsAddress {TuvTags::Device, TuvTags::NUnits};
    QStringList types;
    for (const DevicePreset *preset : m_presets)
        types << m_nameRepo->deviceName(preset->presetTypeId(), readPresetValueOr(preset, nUnitsAddress, -1));
    return types;
}

int LocalPresetLibrary::positionOf(const DevicePreset *preset) const
{
    if (!preset)
        return -1;
    // A listed preset is where it is, also when another one has its type and name.
    const auto own = std::find(m_presets.cbegin(), m_presets.cend(), preset);
    if (own != m_presets.cend())
        return int(own - m_presets.cbegin());
    const QString name = preset->getName();
    for (int pos = 0; pos < m_presets.size(); ++pos) {
        if (m_presets.at(pos)->presetTypeId() == preset->presetTypeId() && m_presets.at(pos)->getName() == name)
            return pos;
    }
    return -1;
}

QString LocalPresetLibrary::presetFilePath(int pos) const
{
    return m_dir.absoluteFilePath(m_fileNames.at(pos));
}

QelException LocalPresetLibrary::indexWriteFailed() const
{
    return QelException(QStringLiteral("Failed to write the preset library's index \"%1\".").arg(indexFilePath()));
}

QString LocalPresetLibrary::indexFilePath() const
{
    return m_dir.absoluteFilePath(QLatin1String(IndexFileName));
}

QString LocalPresetLibrary::presetDir() const
{
    return m_dir.absolutePath();
}
