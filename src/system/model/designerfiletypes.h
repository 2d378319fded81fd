#pragma once

#include <QString>

// The designer's file types, one definition for every file dialog and message. A dialog's filter is
// "%1 (*.%2)" with the description and the extension; messages name speaker definition files by the extension in
// upper case.
namespace DesignerFileTypes {

inline const QString ProjectFileExtension = QStringLiteral("wem");
inline const QString ProjectFileDescription = QStringLiteral("WEM project files");
inline const QString SpeakerDefinitionExtension = QStringLiteral("wox");
inline const QString SpeakerDefinitionDescription = QStringLiteral("WEM Speaker Definition");

} // namespace DesignerFileTypes
