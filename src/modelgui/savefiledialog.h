#pragma once

#include <QString>

class QWidget;

// The save dialog of every "save as" and export: it opens in the folder used last and proposes a file name there
// (given a bare folder, the dialog would offer the folder's own name as the file's), and a name typed without an
// extension gets the one of the chosen filter, so that the file is found again under that filter. It is the toolkit's
// own dialog, so that it looks alike everywhere and tests can answer it.
class SaveFileDialog
{
public:
    // A path read back from the settings, or the fallback in place of an empty or relative one: only absolute paths
    // are stored, and one edited by hand or damaged would be taken in the program's working folder.
    static QString rememberedPath(const QString &stored, const QString &fallback);
    // The folder of a remembered path: the path itself when it is a folder or the documents folder (which is made
    // when a fresh home lacks it), else the folder of the file it names. A path that is not absolute counts as none.
    static QString folderOf(const QString &lastUsed);
    // Where an open dialog starts: the remembered path while its folder is there (a file in it is preselected), else
    // the documents folder; the toolkit's dialog would open a folder that has gone in the working folder.
    static QString openStart(const QString &lastUsed);
    // name.extension, also for a name with a dot in it (unless it already ends in .extension); characters that
    // cannot be part of a file name become "_", leading dots are dropped, an empty name becomes the fallback, and a
    // name too long for a file name is cut short.
    static QString fileNameFor(const QString &name, const QString &extension, const QString &fallbackName);
    // fileNameFor the name in the folder of lastUsed.
    static QString proposal(const QString &lastUsed, const QString &name, const QString &extension,
                            const QString &fallbackName);
    // The path with ".extension" added when its file name has no extension, or only a number or words with a space
    // after its last dot.
    static QString withExtension(const QString &path, const QString &extension);
    // The extension of a name filter, "pup" of "User Presets (*.pup)"; empty when it names none.
    static QString extensionOf(const QString &nameFilter);

    // Asks for a file to write, starting at the proposal; filters as the toolkit's dialogs take them (";;" between
    // them), the first one chosen. An existing file is replaced only when the user agreed. Empty when the user
    // cancelled.
    static QString ask(QWidget *parent, const QString &caption, const QString &proposal, const QString &filters);
};
