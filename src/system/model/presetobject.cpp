/*
 * Keeps a live preset in step with the XML of its row. The constructor parses that XML once; from
 * then on data flows the other way, as the preset's signals restart a timer whose timeout
 * serializes the preset and stores the result if it differs. A row that cannot be read in full
 * makes construction throw.
 */
#include "system/model/presetobject.h"

#include "preset/devicepreset.h"
#include "preset/presetxmlreader.h"
#include "preset/presetxmlwriter.h"
#include "preset/qelexception.h"
#include "sql/sqlhelper.h"
#include "system/model/presetssystemmodel.h"

#include <QBuffer>

namespace {
const QString XmlKey = QStringLiteral("xml");
}

PresetObject::PresetObject(PresetsSystemModel *model, QSqlRecord record)
    : AbstractPersistentObject(model, std::move(record))
    , m_model(model)
{
    // Columns are read by their position in the model's basicColumns(), here 2 for xml and in
    // name() 1 for name.
    QByteArray xml = getByColId(2).toByteArray();
    QBuffer buffer(&xml);
    int unreadValues = 0;
    std::unique_ptr<DevicePreset> preset(
        PresetXmlReader::buildPreset(&buffer, model->configRepo(), nullptr, &unreadValues));
    m_syncTimer = new QTimer(this);
    m_syncTimer->setSingleShot(true);
    m_syncTimer->setInterval(SyncDelayMs);
    if (!preset)
        throw ProjectDataInconsistency(QStringLiteral("Preset %1 invalid").arg(name()));
    // A value that does not read keeps its item's default, which the next sync would write over the stored value.
    if (unreadValues > 0)
        throw ProjectDataInconsistency(
            QStringLiteral("Preset %1 holds %2 value(s) that cannot be read").arg(name()).arg(unreadValues));
    // Ownership passes to the QObject parent only after both checks, so a throw above still frees
    // the preset.
    m_preset = preset.release();
    m_preset->setParent(this);

    // Each change starts the 100 ms again: changes at 0, 60 and 120 ms give one sync at about 220
    // ms.
    const auto restart = QOverload<>::of(&QTimer::start);
    connect(m_preset, &DevicePreset::presetChanged, m_syncTimer, restart);
    connect(m_preset, &DevicePreset::structureChanged, m_syncTimer, restart);
    connect(m_preset, &DevicePreset::valueChanged, m_syncTimer, restart);
    connect(m_preset, &DevicePreset::routingItemChanged, m_syncTimer, restart);
    // Drops a pending sync so that it cannot fire in the middle of a change; the next change
    // signal starts the timer again.
    connect(m_preset, &DevicePreset::presetAboutToChange, m_syncTimer, &QTimer::stop);
    connect(m_syncTimer, &QTimer::timeout, this, &PresetObject::syncToDb);
}

QString PresetObject::name() const
{
    return getByColId(1).toString();
}

void PresetObject::syncToDb()
{
    const QByteArray xml = PresetXmlWriter::presetToXml(m_preset);
    // Compared as bytes: a row reads back as text or as bytes, depending on how it was written.
    if (get(XmlKey).toByteArray() == xml)
        return;
    set(XmlKey, xml);
}

void PresetObject::removeFromDb() {}

void PresetObject::save()
{
    SqlHelper::updateOrThrow(m_model->database(), recordForTable(QString()), m_model->tableName());
}

QSqlRecord PresetObject::selectRecord(const QString &) const
{
    return QSqlRecord();
}

QStringList PresetObject::fieldsAffectedBy(const QString &) const
{
    return {};
}
