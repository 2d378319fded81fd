/*
 * Keeps a project's measurements in an SQL table and serves them as a list of ids and names.
 * Imports from files and from other databases end in addMeasurementInternal(), which inserts one
 * row with the spectrum as spk bytes. The importing and removing functions then reload() the list,
 * which also empties the caches kept by id; copyMeasurementFromDb() leaves that to its caller.
 * Spectra are read from the database and parsed again on request, while voltage, delay, sampling
 * and impulse start are cached. Stored changes are announced with measurementsWritten().
 */
#include "measurementlistmodel.h"

#include "algo/preset/presetfilterbridge.h"
#include "algo/spkreader.h"
#include "algo/spkwriter.h"
#include "sql/sqlhelper.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// Stands for a spectrum that could not be read: its grid of 0 samples fails isUsableGrid(), so
// callers can tell it from a real one.
QelAlgo::ComplexCurve emptyCurve()
{
    return {QelAlgo::ComplexFloatVector(), QelAlgo::SamplingMetaData(QelAlgo::SamplingMetaData::DefaultSampleRate, 0)};
}

// A grid the delay analysis and the FIR design can work on.
bool isUsableGrid(const QelAlgo::SamplingMetaData &meta)
{
    return std::isfinite(meta.sampleRate) && meta.sampleRate > 0.0 && meta.nSamples() >= 2;
}

// A NaN or an infinity would run through the delay analysis, the plots and the FIR design as a broken spectrum.
bool holdsOnlyNumbers(const QelAlgo::ComplexFloatVector &values)
{
    // Both the real and the imaginary part must be finite. An empty spectrum passes, so its size
    // has to be checked elsewhere.
    return std::all_of(values.cbegin(), values.cend(), [](const std::complex<float> &value) {
        return std::isfinite(value.real()) && std::isfinite(value.imag());
    });
}

// The delay of the measured impulse; a silent spectrum has no impulse, and its centre (0 / 0) would make the row
// unstorable.
double impulseDelay_ms(const QelAlgo::ComplexCurve &curve)
{
    const double delay = QelAlgo::impulseCentreFromComplexCurve_ms(curve);
    return std::isfinite(delay) ? delay : 0.0;
}

QByteArray oneChannelSpk(const QelAlgo::SamplingMetaData &meta, const QelAlgo::ComplexFloatVector &values)
{
    // The stream is shared with the writer, so it is still there for its bytes to be taken once
    // the inner block has destroyed the writer.
    auto stream = std::make_shared<std::ostringstream>();
    {
        SpkWriter writer(stream, meta, 1);
        writer.write(values);
    }
    const std::string bytes = stream->str();
    return QByteArray(bytes.data(), int(bytes.size()));
}

} // namespace

namespace {

// Reads a byte array that it keeps. Copies of a QByteArray share the bytes until one is changed, so the stream reads
// its own unchanging copy without copying: spectra and measurement tables of many megabytes are read this way.
class ByteArrayStreamBuf : public std::streambuf
{
public:
    explicit ByteArrayStreamBuf(const QByteArray &bytes)
        : m_bytes(bytes)
    {
        // constData() does not detach the array, so the bytes stay shared; the cast is needed
        // because setg() takes pointers to non-const characters.
        char *begin = const_cast<char *>(m_bytes.constData()); // only ever read
        // The whole array is the read area from the start. The inherited underflow() reports the
        // end of the file, which is right once these bytes are used up.
        setg(begin, begin, begin + m_bytes.size());
    }

protected:
    // Turns a relative move into an absolute position and lets seekpos() check it. With 100 bytes
    // and the read position at 40, an offset of -10 from the current position gives 30, and 0 from
    // the end gives 100. Asking the stream for its position comes through here too, as a move by
    // 0.
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override
    {
        const off_type base
            = dir == std::ios_base::beg ? 0 : (dir == std::ios_base::cur ? gptr() - eback() : egptr() - eback());
        return seekpos(pos_type(base + offset), which);
    }

    pos_type seekpos(pos_type position, std::ios_base::openmode which) override
    {
        const off_type p = off_type(position);
        // The position just past the last byte is valid: of 100 bytes, 100 is accepted, and 101 or
        // a negative position returns -1 and leaves the read position alone.
        if (!(which & std::ios_base::in) || p < 0 || p > egptr() - eback())
            return pos_type(off_type(-1));
        setg(eback(), eback() + p, egptr());
        return position;
    }

private:
    // The read area points into this array, so it must not be changed or detached while the buffer
    // is in use.
    QByteArray m_bytes;
};

class ByteArrayIStream : public std::istream
{
public:
    // The base class is constructed before m_buffer exists, so it starts without a buffer, which
    // sets its bad bit; rdbuf() then attaches the buffer and clears that state.
    explicit ByteArrayIStream(const QByteArray &bytes)
        : std::istream(nullptr)
        , m_buffer(bytes)
    {
        rdbuf(&m_buffer);
    }

private:
    ByteArrayStreamBuf m_buffer;
};

} // namespace

// The stream holds its own share of the bytes, so the caller's array may be a temporary, as in
// readCurve().
std::unique_ptr<std::istream> istreamFromByteArray(const QByteArray &bytes)
{
    return std::make_unique<ByteArrayIStream>(bytes);
}

// Without a table name the list stays empty: reload() then just clears the caches, and lookups of
// a curve or a figure fail with an empty curve or 0.
MeasurementListModel::MeasurementListModel(QObject *parent)
    : QSqlQueryModel(parent)
{
}

MeasurementListModel::MeasurementListModel(const QString &tableName, const QSqlDatabase &db, QObject *parent)
    : QSqlQueryModel(parent)
    , m_tableName(tableName)
    , m_db(db)
{
    reload();
}

void MeasurementListModel::reload()
{
    // The caches are keyed by id, and after a change in the table an id may be gone or stand for
    // other data.
    m_impulseStartCache.clear();
    m_delayCache.clear();
    m_voltageCache.clear();
    m_samplingCache.clear();
    if (m_tableName.isEmpty())
        return;
    setQuery(QStringLiteral("SELECT id, name FROM %1 ORDER BY id").arg(m_tableName), m_db);
    // SQLite reports no result size: fetch every row so that rowById and the views see the whole list.
    while (canFetchMore())
        fetchMore();
    emit reloaded();
}

// Refuses a curve whose grid is unusable, whose number of values differs from the grid's sample
// count, or which holds a value that is not finite. For a grid of 4096 samples, 4095 values are
// refused.
int MeasurementListModel::addMeasurement(const QString &name, const QelAlgo::ComplexCurve &curve)
{
    if (!isUsableGrid(curve.second) || std::uint64_t(curve.first.size()) != curve.second.nSamples()
        || !holdsOnlyNumbers(curve.first)) {
        qWarning() << "Refusing measurement" << name << "with" << curve.first.size() << "values at"
                   << curve.second.sampleRate << "Hz";
        return -1;
    }
    const double offset = impulseDelay_ms(curve);
    const bool added
        = addMeasurementInternal(name, oneChannelSpk(curve.second, curve.first), offset, DefaultMeasurementVoltage);
    reload();
    // The count is taken after the reload. The rows are ordered by id, so the last one is taken as
    // the new measurement.
    return added ? rowCount() - 1 : -1;
}

int MeasurementListModel::importMeasurementFromSpkFile(const QString &path)
{
    QFile file(path);
    QByteArray bytes;
    // A file that cannot be opened leaves the bytes empty, and they go through the same import as
    // other content.
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    const QString name = QFileInfo(path).fileName().remove(
        QRegularExpression(QStringLiteral("\\.spk$"), QRegularExpression::CaseInsensitiveOption));
    int added = 0;
    bool failed = false;
    try {
        added = importSpkInternal(name, bytes);
    } catch (const SpkReadError &e) {
        qWarning() << "Failed to read spk:" << e.what();
        failed = true;
    }
    reload();
    // A file without channels adds nothing and counts as a failure, although no exception is
    // thrown. With several channels this is the row of the last one.
    return !failed && added > 0 ? rowCount() - 1 : -1;
}

// Stores one row per channel and returns their number, or throws SpkReadError. It does not reload
// the list; importMeasurementFromSpkFile() does so on success and failure alike.
int MeasurementListModel::importSpkInternal(const QString &name, const QByteArray &spk)
{
    SpkReader reader(istreamFromByteArray(spk));
    const QelAlgo::SamplingMetaData meta = reader.meta();
    const int n = reader.nChannels();
    if (n > 0 && !isUsableGrid(meta))
        throw SpkReadError("Unusable sampling grid.");
    // Every channel is read and judged before the first is stored: a file damaged part way adds nothing.
    QVector<QelAlgo::ComplexFloatVector> channels;
    channels.reserve(n);
    // Channels are counted from 1 here, as in the messages and row names; the list index is one
    // lower.
    for (int k = 1; k <= n; ++k) {
        channels.append(reader.readNextChannel());
        if (!holdsOnlyNumbers(channels.constLast()))
            throw SpkReadError("Channel " + std::to_string(k) + " holds values that are no numbers.");
    }
    // Whatever follows the channels is no part of the measurement and is not stored with it.
    const qint64 contentSize = SpkReader::HeaderSize + 8 * qint64(meta.nSamples()) * n;
    if (n > 0 && spk.size() > contentSize)
        qWarning() << "Ignoring" << spk.size() - contentSize << "bytes of" << name << "after its channels";
    // A single channel needs no transaction, because one INSERT is atomic by itself.
    const bool transaction = n > 1 && m_db.transaction();
    // Undoes the channels inserted so far when a transaction is open, and leaves the function by
    // throwing, so the code after a call to it does not run.
    const auto fail = [this, transaction] {
        if (transaction)
            m_db.rollback();
        throw SpkReadError("Could not store channel.");
    };
    for (int k = 1; k <= n; ++k) {
        const QelAlgo::ComplexFloatVector &values = channels.at(k - 1);
        const double offset = impulseDelay_ms({values, meta});
        qDebug() << "Importing measurement" << name << "Ch." << k << ", n_samples:" << meta.nSamples()
                 << ", sampling rate:" << meta.sampleRate << ", offset:" << offset << "ms";
        // A single channel keeps the file's name and its own bytes, cut after the content. Of
        // several, each is written anew as a one-channel spk and named by its number, as in "Box
        // (Ch. 2)".
        const bool single = n < 2;
        const QString rowName = single ? name : name + QStringLiteral(" (Ch. %1)").arg(k);
        // Announcing is switched off because a later channel may still fail and roll this one
        // back; the signal follows once, after the commit.
        if (!addMeasurementInternal(rowName, single ? spk.left(int(contentSize)) : oneChannelSpk(meta, values), offset,
                                    DefaultMeasurementVoltage, false))
            fail();
    }
    if (transaction && !m_db.commit()) {
        qCritical() << "Failed to store the measurements of" << name << ":" << m_db.lastError().text();
        fail();
    }
    if (n > 0)
        emit measurementsWritten();
    return n;
}

int MeasurementListModel::importMeasurementFromDb(QSqlDatabase source, int id, int fileVersion)
{
    const bool added = copyMeasurementFromDb(std::move(source), id, fileVersion) >= 0;
    reload();
    return added ? rowCount() - 1 : -1;
}

// Copies one row from the same-named table of another database and returns its new id, or -1. The
// spk bytes are taken over unparsed, and readCurve() judges them when they are used. The new row
// is missing from the list until reload() is called.
int MeasurementListModel::copyMeasurementFromDb(QSqlDatabase source, int id, int fileVersion)
{
    // A source saved while its upgrade was under way may hold the voltages although its version is older.
    const bool withVoltage = fileVersion >= 3
        || SqlHelper::hasColumn(source, QStringLiteral("main"), m_tableName, QStringLiteral("measurement_voltage"));
    QSqlQuery query(source);
    query.prepare((!withVoltage ? QStringLiteral("SELECT name, spk, offset_ms FROM %1 WHERE id=?")
                                : QStringLiteral("SELECT name, spk, offset_ms, measurement_voltage FROM %1 WHERE id=?"))
                      .arg(m_tableName));
    query.addBindValue(id);
    if (!query.exec() || !query.next()) {
        qWarning() << "Couldn't import spk from database.";
        return -1;
    }
    const QSqlRecord row = query.record();
    // A source without the voltage column gets the default voltage.
    const double voltage = row.contains(QStringLiteral("measurement_voltage"))
        ? row.value(QStringLiteral("measurement_voltage")).toDouble()
        : DefaultMeasurementVoltage;
    int newId = -1;
    const bool added = addMeasurementInternal(row.value(QStringLiteral("name")).toString(),
                                              row.value(QStringLiteral("spk")).toByteArray(),
                                              row.value(QStringLiteral("offset_ms")).toDouble(), voltage, true, &newId);
    return added ? newId : -1;
}

// Inserts one row without reloading the list. On failure newId is left untouched, so the caller
// presets it.
bool MeasurementListModel::addMeasurementInternal(const QString &name, const QByteArray &spk, double offset_ms,
                                                  double voltage, bool announce, int *newId)
{
    QSqlQuery query(m_db);
    // The table name is put into the text because SQL can bind values but not identifiers.
    query.prepare(QStringLiteral("INSERT INTO %1 (name, spk, offset_ms, measurement_voltage) VALUES (?, ?, ?, ?)")
                      .arg(m_tableName));
    query.addBindValue(name);
    query.addBindValue(spk);
    query.addBindValue(offset_ms);
    query.addBindValue(voltage);
    if (!query.exec()) {
        qCritical() << "Failed to store measurement" << name << ":" << query.lastError().text();
        return false;
    }
    if (newId)
        *newId = query.lastInsertId().toInt();
    if (announce)
        emit measurementsWritten();
    return true;
}

void MeasurementListModel::removeMeasurementById(int id)
{
    removeMeasurementsById({id});
}

// Removes the measurements with one statement, so either all the rows go or, on an error, none. An
// empty list succeeds without touching the database, where "IN ()" would otherwise be built.
bool MeasurementListModel::removeMeasurementsById(const QList<int> &ids)
{
    if (ids.isEmpty())
        return true;
    // One mark per id: three ids give "IN (?, ?, ?)", and the values are bound in the same order.
    QStringList marks;
    for (int i = 0; i < ids.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("DELETE FROM %1 WHERE id IN (%2)").arg(m_tableName, marks.join(QStringLiteral(", "))));
    for (const int id : ids)
        query.addBindValue(id);
    const bool removed = query.exec();
    if (!removed)
        qCritical() << "DELETE query failed for ids" << ids << ":" << query.lastError().text();
    reload();
    // Ids that are not in the table are no error, but if no row was deleted there is nothing to
    // announce.
    if (removed && query.numRowsAffected() > 0)
        emit measurementsWritten();
    return removed;
}

// Searches the loaded rows one by one and returns -1 for an unknown id.
int MeasurementListModel::rowById(int id) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (data(index(row, 0)).toInt() == id)
            return row;
    }
    return -1;
}

QString MeasurementListModel::nameById(int id) const
{
    const int row = rowById(id);
    return row < 0 ? QString() : data(index(row, 1)).toString();
}

// Passes on the id alone and drops the voltage. The receiver is the connection's context, so Qt
// ends the connection when it is destroyed.
QMetaObject::Connection MeasurementListModel::onMeasurementVoltageChanged(const QObject *receiver,
                                                                          std::function<void(int)> slot) const
{
    return connect(this, &MeasurementListModel::measurementVoltageChanged, receiver,
                   [slot = std::move(slot)](int id, double) { slot(id); });
}

QelAlgo::ComplexCurve MeasurementListModel::curveForId(int id) const
{
    QString problem;
    return readCurve(id, &problem);
}

// Reads and checks the whole spectrum just to learn the reason; an empty text means that it could
// be read.
QString MeasurementListModel::curveProblem(int id) const
{
    QString problem;
    readCurve(id, &problem);
    return problem;
}

// Reads the first channel of a stored measurement. On failure it returns the empty curve and
// writes the reason to problem, which must not be null; on success problem stays as it was.
QelAlgo::ComplexCurve MeasurementListModel::readCurve(int id, QString *problem) const
{
    QSqlQuery query(m_db);
    if (!m_tableName.isEmpty()) {
        query.prepare(QStringLiteral("SELECT spk FROM %1 WHERE id=?").arg(m_tableName));
        query.addBindValue(id);
    }
    // The order of the conditions matters: without a table name no statement was prepared, and
    // next() needs one that has run.
    if (m_tableName.isEmpty() || !query.exec() || !query.next()) {
        qCritical() << "Couldn't retrieve spk from database.";
        *problem = tr("it is not in the project");
        return emptyCurve();
    }
    // A damaged project database must not end the program each time the measurement is shown.
    try {
        SpkReader reader(istreamFromByteArray(query.value(0).toByteArray()));
        if (reader.nChannels() < 1)
            throw SpkReadError("No channel.");
        // What the import refuses may still stand in a project file: it would reach the plots, the delays and the
        // FIR design as a broken spectrum.
        if (!isUsableGrid(reader.meta()))
            throw SpkReadError("Unusable sampling grid.");
        QelAlgo::ComplexFloatVector values = reader.readNextChannel();
        if (!holdsOnlyNumbers(values))
            throw SpkReadError("The channel holds values that are no numbers.");
        return {std::move(values), reader.meta()};
    } catch (const SpkReadError &e) {
        qCritical() << "Failed to read spk of measurement" << id << ":" << e.what();
        *problem = QString::fromUtf8(e.what());
        return emptyCurve();
    }
}

// Fetches one number of a measurement and caches it by id. A failed lookup returns 0 but is not
// cached, so the next call asks the database again.
double MeasurementListModel::read(const QString &column, int id, QHash<int, double> &cache) const
{
    const auto cached = cache.constFind(id);
    if (cached != cache.constEnd())
        return cached.value();
    QSqlQuery query(m_db);
    if (!m_tableName.isEmpty()) {
        query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE id=?").arg(column, m_tableName));
        query.addBindValue(id);
    }
    if (m_tableName.isEmpty() || !query.exec() || !query.next()) {
        qCritical() << "Couldn't retrieve" << column << "from database.";
        return 0.0;
    }
    const double value = query.value(0).toDouble();
    cache.insert(id, value);
    return value;
}

double MeasurementListModel::computedDelayForId(int id) const
{
    return read(QStringLiteral("offset_ms"), id, m_delayCache);
}

double MeasurementListModel::measurementVoltageForId(int id) const
{
    return read(QStringLiteral("measurement_voltage"), id, m_voltageCache);
}

QelAlgo::SamplingMetaData MeasurementListModel::samplingForId(int id) const
{
    auto it = m_samplingCache.find(id);
    // Parses the whole spectrum for its grid, so the result is cached. Unlike in read(), a failure
    // is cached too: its grid of 0 samples stays until the next reload.
    if (it == m_samplingCache.end())
        it = m_samplingCache.insert(id, curveForId(id).second);
    return it.value();
}

double MeasurementListModel::computedImpulseStartForId(int id) const
{
    auto it = m_impulseStartCache.find(id);
    if (it == m_impulseStartCache.end()) {
        const QelAlgo::ComplexCurve curve = curveForId(id);
        // An unreadable measurement has no impulse to analyse.
        const bool usable = isUsableGrid(curve.second) && curve.first.size() >= 2;
        // Caches the 0 of an unreadable measurement as well, so its data are not parsed again
        // before a reload.
        it = m_impulseStartCache.insert(id, usable ? QelAlgo::impulseStartFromComplexCurve_ms(curve) : 0.0);
    }
    return it.value();
}

// Stores the voltage and reports it without reloading, so the list's rows and the other caches
// stay as they are.
bool MeasurementListModel::setMeasurementVoltageForId(int id, double voltage)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE %1 SET measurement_voltage=? WHERE id=?").arg(m_tableName));
    query.addBindValue(voltage);
    query.addBindValue(id);
    if (!query.exec()) {
        qCritical() << "Failed setting measurement voltage" << id << voltage << ":" << query.lastError().text();
        return false;
    }
    // Must come before the signal: a receiver that asks measurementVoltageForId() in its slot
    // would otherwise get the old voltage from the cache.
    m_voltageCache.remove(id);
    emit measurementVoltageChanged(id, voltage);
    if (query.numRowsAffected() > 0)
        emit measurementsWritten();
    return true;
}
