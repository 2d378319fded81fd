#pragma once

#include "support/woxarchivewriter.h"

#include <QDir>
#include <QJsonObject>
#include <QString>

// Installs a definition where the designer's speaker library model over `library` finds it
// ("<library>/speaker_library/<file>"), with the cabinet drawing and the flat "w.spk" measurement its components name.
inline bool installSpeakerDefinition(const QString &library, const QJsonObject &document,
                                     const QString &file = QStringLiteral("T.wox"))
{
    const QString folder = QDir(library).filePath(QStringLiteral("speaker_library"));
    if (!QDir().mkpath(folder))
        return false;
    WoxArchiveWriter writer;
    writer.setDocument(document);
    writer.addCabinet();
    writer.addSpk(QStringLiteral("w.spk"), {WoxArchiveWriter::constantChannel(1.0f)});
    return writer.write(QDir(folder).filePath(file));
}
