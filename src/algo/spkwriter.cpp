/*
 * Builds a spectrum file as one forward-only byte sequence: a 256-byte header, then the channels
 * in the order they are written. Both header routes also settle the grid in _meta, against which
 * write checks each spectrum. A writer on a path collects everything in a memory stream that
 * _stream and _fileContent share, and close hands the finished bytes to FileSaver. A writer on a
 * caller's stream leaves _fileContent null, so nothing is saved on closing and close only reports
 * the stream's state.
 */
#include "algo/spkwriter.h"

#include "algo/binaryio.h"
#include "algo/spkreader.h"
#include "tools/filesaver.h"

#include <QtDebug>

#include <ostream>
#include <vector>

using namespace QelAlgo;

namespace {

// Fills a zeroed header, so every byte not set here is 0. The doubles start at odd offsets such as
// 31 and 135, which is why they are encoded into the bytes instead of being laid out as a struct.
QByteArray headerOf(const SamplingMetaData &meta, std::uint8_t nChannels)
{
    char h[SpkReader::HeaderSize] = {};
    BinaryIo::encode(static_cast<std::uint32_t>(meta.nSamples()), h);
    BinaryIo::encode(meta.sampleRate, h + 4);
    h[14] = static_cast<char>(nChannels);
    h[16] = 1;
    h[27] = 1;
    h[28] = 1;
    BinaryIo::encode(1.0, h + 31);
    BinaryIo::encode(100.0, h + 135);
    BinaryIo::encode(100.0, h + 143);
    BinaryIo::encode(1.0, h + 151);
    return QByteArray(h, SpkReader::HeaderSize);
}

} // namespace

SpkWriter::SpkWriter(const QString &path, const SamplingMetaData &meta, std::uint8_t nChannels)
    : _meta(meta)
    , _path(path)
    , _fileContent(std::make_shared<std::ostringstream>(std::ios::binary))
{
    // Both pointers share one stream: write uses _stream without knowing the target, close reads
    // the text back through _fileContent.
    _stream = _fileContent;
    init(nChannels);
}

SpkWriter::SpkWriter(std::shared_ptr<std::ostream> stream, const SamplingMetaData &meta, std::uint8_t nChannels)
    : _stream(std::move(stream))
    , _meta(meta)
{
    init(nChannels);
}

SpkWriter::SpkWriter(std::shared_ptr<std::ostream> stream, const QByteArray &header, std::uint8_t nChannels)
    : _stream(std::move(stream))
{
    initFromOrigHeader(header, nChannels);
}

SpkWriter::~SpkWriter()
{
    // A destructor cannot return the result, so a failed save is only logged. After an explicit
    // close nothing is saved again, even if that close failed.
    if (!_closed && _fileContent && !close())
        qWarning() << "Could not write" << _path;
}

void SpkWriter::init(std::uint8_t nChannels)
{
    const QByteArray header = headerOf(_meta, nChannels);
    _stream->write(header.constData(), header.size());
}

void SpkWriter::initFromOrigHeader(const QByteArray &header, std::uint8_t nChannels)
{
    QByteArray copy = header.left(SpkReader::HeaderSize);
    // A 10-byte header gets 246 zero bytes and a full one gets none. The padding must come before
    // the accesses below, which reach up to byte 14.
    copy.append(QByteArray(SpkReader::HeaderSize - copy.size(), '\0'));
    copy[14] = static_cast<char>(nChannels);
    _meta = SamplingMetaData(BinaryIo::decode<double>(copy.constData() + 4),
                             BinaryIo::decode<std::uint32_t>(copy.constData()));
    _stream->write(copy.constData(), copy.size());
}

void SpkWriter::write(const ComplexFloatVector &spectrum)
{
    if (static_cast<std::uint64_t>(spectrum.size()) != _meta.nSamples())
        qFatal("SpkWriter: check failed: spectrum.size() == _meta.nSamples()");
    const int n = spectrum.size();
    // All real parts come first, then all imaginary parts, 4 bytes each. With 3 bins the real
    // parts start at bytes 0, 4 and 8, the imaginary parts at 12, 16 and 20.
    std::vector<char> raw(8 * static_cast<size_t>(n));
    char *im = raw.data() + 4 * static_cast<size_t>(n);
    for (int k = 0; k < n; ++k) {
        BinaryIo::encode(spectrum[k].real(), raw.data() + 4 * k);
        BinaryIo::encode(spectrum[k].imag(), im + 4 * k);
    }
    _stream->write(raw.data(), static_cast<std::streamsize>(raw.size()));
}

// Here n counts bytes, not bins: an empty channel takes 8 * nSamples. 10000 bytes go out as 4096,
// 4096 and 1808.
void SpkWriter::writeZeros(std::uint64_t n)
{
    const std::vector<char> zeros(4096, '\0');
    while (n > 0) {
        const std::uint64_t chunk = std::min<std::uint64_t>(n, zeros.size());
        _stream->write(zeros.data(), static_cast<std::streamsize>(chunk));
        n -= chunk;
    }
}

bool SpkWriter::close()
{
    if (!_fileContent)
        return static_cast<bool>(*_stream);
    if (_closed)
        return _saved;
    // Set before saving, so that a later call returns the first result and does not save again.
    _closed = true;
    const std::string content = _fileContent->str();
    // Writes after closing go to a stream that is already saved: drop them.
    _fileContent->setstate(std::ios::badbit);
    _saved = FileSaver::save(_path, QByteArray::fromStdString(content));
    return _saved;
}
