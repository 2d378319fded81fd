// Reads arbitrary bytes as a rigging description: the first byte picks the reader (cabinet drawing, component
// geometry, frame, cluster setup), the rest is its JSON. Components and frames open their drawing in a small archive
// made once. A drawing that reads is also measured under a projection.
#include "preset/qelexception.h"
#include "system/library/clustersetupdescription.h"
#include "system/library/framedescription.h"
#include "system/library/geomjsonrenderer.h"
#include "system/library/projection.h"
#include "system/library/systemcomponentgeometry.h"

#include "fuzzsupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <cstdint>

namespace {

QString archivePath;

void makeArchive()
{
    static QTemporaryDir dir;
    archivePath = QDir(dir.path()).absoluteFilePath(QStringLiteral("speaker.zip"));
    QuaZip zip(archivePath);
    FuzzSupport::check(zip.open(QuaZip::mdCreate));
    QuaZipFile file(&zip);
    FuzzSupport::check(file.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("cab.json"))));
    file.write(R"({"format_version": 1, "edges": [[[0,0,0],[1,0,0]]]})");
    file.close();
    zip.close();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceLogging();
    makeArchive();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray json(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    try {
        switch (data[0] % 4) {
        case 0: {
            const GeomJsonRenderer drawing(json);
            // Every edge comes from two points of the input.
            FuzzSupport::check(std::size_t(drawing.edges().size()) * 2 * 7 <= size);
            const QRectF bounds = drawing.boundingRectForProjection(
                ZubSystem::Projection(QVector3D(1, 0, 0), QVector3D(0, 0, 1)));
            FuzzSupport::check(!(bounds.width() < 0) && !(bounds.height() < 0));
            break;
        }
        case 1: {
            const SystemComponentGeometry geometry(QJsonDocument::fromJson(json).object(), archivePath);
            FuzzSupport::check(geometry.cabinet != nullptr);
            break;
        }
        case 2: {
            const FrameDescription frame(QJsonDocument::fromJson(json).object(), archivePath);
            FuzzSupport::check(frame.geometry.cabinet != nullptr);
            break;
        }
        default: {
            const ClusterSetupDescription setup(QJsonDocument::fromJson(json).object(), nullptr);
            break;
        }
        }
    } catch (const ConfigurationError &) {
    }
    return 0;
}
