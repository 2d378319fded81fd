#pragma once

#include "algo/samplingmetadata.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <sstream>

// Writes a spectrum file (".spk"; the format is described with SpkReader): the header at construction, then one
// channel per call of write.
class SpkWriter
{
public:
    // Writes to a file, replaced atomically: the content is kept in memory and saved by close() (or the
    // destructor); until then an existing file stays as it was.
    SpkWriter(const QString &path, const QelAlgo::SamplingMetaData &meta, std::uint8_t nChannels);
    SpkWriter(std::shared_ptr<std::ostream> stream, const QelAlgo::SamplingMetaData &meta, std::uint8_t nChannels);
    // Starts a file from the header of another spectrum file; only its channel count changes.
    SpkWriter(std::shared_ptr<std::ostream> stream, const QByteArray &header, std::uint8_t nChannels);
    ~SpkWriter();
    SpkWriter(const SpkWriter &) = delete;
    SpkWriter &operator=(const SpkWriter &) = delete;

    // Writes the header of the kept grid with the given channel count.
    void init(std::uint8_t nChannels);
    // Writes a copy of another file's header with the given channel count and takes its grid. The copy is
    // always exactly 256 bytes (cut or padded with zeros), so the channels that follow start where readers look.
    void initFromOrigHeader(const QByteArray &header, std::uint8_t nChannels);

    // One channel; it must hold one value per bin of the writer's grid.
    void write(const QelAlgo::ComplexFloatVector &spectrum);
    void writeZeros(std::uint64_t n);

    // For a writer on a path: saves the file and tells whether it was written completely. Further writes are
    // dropped. For a writer on a stream: whether the stream is still good.
    bool close();

    const QelAlgo::SamplingMetaData &meta() const { return _meta; }

private:
    std::shared_ptr<std::ostream> _stream;
    QelAlgo::SamplingMetaData _meta;
    QString _path;
    std::shared_ptr<std::ostringstream> _fileContent;
    bool _closed = false;
    bool _saved = false;
};
