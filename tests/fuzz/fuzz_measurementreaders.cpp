// Opens arbitrary bytes as MLSSA, CLIO and CLIO Pocket measurement files: each reader either refuses with its
// own error or returns one value per bin of the grid it announced.
#include "algo/cliocrpreader.h"
#include "algo/cliomlsreader.h"
#include "algo/mlssafrqreader.h"

#include "fuzzsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

QString inputPath()
{
    static QTemporaryDir dir;
    return dir.filePath("input");
}

template<typename Reader, typename Error, typename MetaOf> void readAs(const QString &path, MetaOf metaOf)
{
    try {
        Reader reader(path);
        const QelAlgo::SamplingMetaData meta = metaOf(reader);
        const QelAlgo::ComplexFloatVector curve = reader.readNextChannel();
        FuzzSupport::check(std::uint64_t(curve.size()) == meta.nSamples());
    } catch (const Error &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = inputPath();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    using namespace QelAlgo;
    readAs<MlssaFrqReader, MlssaReadError>(path, [](const MlssaFrqReader &r) { return r.meta(); });
    readAs<ClioMlsReader, ClioMlsReadError>(path, [](const ClioMlsReader &r) { return r.meta(); });
    readAs<ClioCrpReader, ClioCrpReadError>(path, [](const ClioCrpReader &r) { return r.header().meta(); });
    return 0;
}
