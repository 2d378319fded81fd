#pragma once

#include "speakerlibraryfixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Whole speaker definition files: a document that reads and builds, the archive that holds what it names, and the
// library folder that a scan reads.
class SpeakerDefinitionFixture : public SpeakerLibraryFixture
{
public:
    using W = WoxArchiveWriter;

    // Ids are prefixed by the wox id, so that files do not share them unless a test wants it: one component "<id>.C"
    // (a piston on "w.spk" behind the gain filter "gain"), the quarter balloons "<id>.m" (spectra) and "<id>.t" (a
    // .dat table), the frame "<id>.F" that the component hangs from, and the line array "<id>.S" of both, which a
    // project can take.
    static QJsonObject definition(const QString &woxId, int version = 1, int vendorId = 1)
    {
        const QString c = woxId + QStringLiteral(".C");
        const QJsonObject gain {{"filter_id", "gain"}, {"strategy", "gain_delay"}, {"gain_db", -6}, {"delay_ms", 1}};
        const QJsonObject system {{"name", woxId + QStringLiteral(" system")},
                                  {"speaker_system_id", woxId + QStringLiteral(".S")},
                                  {"manufacturer", "Maker"},
                                  {"system_category", 0},
                                  {"frame_ids", QJsonArray {woxId + QStringLiteral(".F")}},
                                  {"component_ids", QJsonArray {c}}};
        QJsonObject document = W::definition(
            woxId, QJsonArray {W::component(c, QJsonArray {W::pistonElement("w.spk", {"gain"})}, {"normal"})},
            QJsonArray {gain},
            QJsonArray {W::perAngleMeasurement(woxId + QStringLiteral(".m"), "bal", "quarter"),
                        W::datMeasurement(woxId + QStringLiteral(".t"), "t.dat", "quarter", 45, 45)},
            QJsonArray {frame(woxId + QStringLiteral(".F"), c)}, QJsonArray {system});
        document.insert("version", version);
        document.insert("vendor_id", vendorId);
        return document;
    }

    // A frame from which the component may hang straight down, as a line array needs to be built.
    static QJsonObject frame(const QString &id, const QString &component)
    {
        QJsonObject f = W::frame(id);
        f.insert("connections", QJsonArray {QJsonObject {{"to", component}, {"allowed_angles", QJsonArray {0}}}});
        return f;
    }

    // The document with these components in place of its own.
    static QJsonObject withComponents(QJsonObject document, const QJsonArray &components)
    {
        document.insert("speaker_components", components);
        return document;
    }

    // The entries that definition() names.
    static W archive(const QJsonObject &document)
    {
        W writer;
        writer.setDocument(document);
        writer.addCabinet();
        writer.addSpk(QStringLiteral("w.spk"), {W::constantChannel(1.0f)});
        writer.addQuarterBalloon45(QStringLiteral("bal"));
        writer.addDat(QStringLiteral("t.dat"), W::datRows("quarter", 45), W::datColumns(45), W::DatPoints);
        return writer;
    }

protected:
    QString writeDefinition(const QJsonObject &document, const QString &path) const
    {
        EXPECT_TRUE(archive(document).write(path)) << path.toStdString();
        return path;
    }

    QString installedPath(const QString &name) const { return library->libraryFolder().absoluteFilePath(name); }

    static QByteArray contentOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static bool writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }
};
