#pragma once

#include "system/library/speakersystemdescription.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QDir>
#include <QFuture>
#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>

class SpeakerLibrary;
class WoxDescription;

// The designer's owner of the installed speaker library and the gate through which definition files enter and leave
// it: one row per installed speaker system (its name for display, its id as user data), sorted by id; verification
// of a candidate file against the installed one; import and uninstall, each followed by a scan and a model reset.
// Lives in the main thread.
class SpeakerLibraryModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum WoxFileState {
        NotInstalled = 0,
        Unreadable = 1,
        Incompatible = 2,
        OlderInstalled = 3,
        SameInstalled = 4,
        NewerInstalled = 5,
    };
    Q_ENUM(WoxFileState)

    struct VerifyResult
    {
        VerifyResult() = default;
        VerifyResult(WoxFileState state, QString woxId, QByteArray content = {}, QStringList definedIds = {})
            : state(state)
            , woxId(std::move(woxId))
            , content(std::move(content))
            , definedIds(std::move(definedIds))
        {
        }

        WoxFileState state = Unreadable;
        QString woxId;
        // The file's bytes as they were verified: what importVerified installs.
        QByteArray content;
        // The ids of the systems, components and frames the file defines.
        QStringList definedIds;
        // The file's version.
        int version = -1;
        // The speaker systems the file defines, by id, without a library: what a cluster's setups become.
        QMap<QString, SpeakerSystemDescription> systems;
        // The filter settings of each speaker component the file defines, by id.
        QMap<QString, QStringList> filterSettings;

        // By state and wox id.
        bool operator==(const VerifyResult &o) const { return state == o.state && woxId == o.woxId; }
    };

    // The installed library keeps its folder "speaker_library" below folder; it is scanned here.
    explicit SpeakerLibraryModel(const QDir &folder, QObject *parent = nullptr);
    ~SpeakerLibraryModel() override;

    SpeakerLibrary *speakerLibrary() const { return m_library; }

    // Scans the installed library again and rebuilds the rows, without model notifications (callers bracket it with
    // a reset). False when refused because a scan is running.
    bool rescan();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Display role: the system's name ("-- unknown --" when empty or out of range); user role: its id (empty out of
    // range).
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // A default description for a row out of range.
    SpeakerSystemDescription systemDescription(int row) const;

    // Reads the file, and a private copy of what it read into a library of its own, at once; then builds every
    // component's radiator in the background and compares the file with the installed one of the same wox id. Ends
    // cancelled when a build fails after it started or when the file has no components. A wox id that is no plain file
    // name makes the file unreadable.
    QFuture<VerifyResult> verifyFile(const QString &path) const;
    // Installs the file under its wox id: copied to a temporary file in the folder that then replaces the installed
    // one, so that a failed copy loses nothing; copies under other names are removed afterwards. False when refused
    // (a scan is running, a wox id that is no plain file name) or when it failed.
    bool importWox(const QString &sourcePath, const QString &woxId);
    // Installs the bytes that a verification read, as importWox installs a file.
    bool importVerified(const VerifyResult &verified);
    // The state of a verified file against the definitions installed now, which an installation since its
    // verification may have changed; an unreadable or incompatible file keeps its state.
    WoxFileState currentState(const VerifyResult &verified) const;
    // Deletes the file installed under the wox id (one already gone counts as deleted) and every other file of the
    // folder that carries it; false (and "Failed removing file") when no file is registered under it or one cannot be
    // deleted, and while a scan is running.
    bool uninstallWox(const QString &woxId);

    // Not empty, no "/", "\" or NUL, no leading ".", at most 255 bytes in UTF-8: a name that stays in the folder.
    static bool isPlainWoxId(const QString &woxId);

private:
    bool install(const QByteArray &content, const QString &woxId);
    // Deletes the files of the folder other than kept that carry the wox id (copies put there by hand); false when
    // one cannot be deleted.
    bool removeCopies(const QString &woxId, const QString &kept);
    WoxFileState compareWithInstalled(const WoxDescription &candidate) const;
    bool isInLibraryFolder(const QString &path) const;
    bool rescanWithReset();

    SpeakerLibrary *m_library;
    QStringList m_sortedSystemIds;
    // The names of the rows as the last scan left them, so that a view painting during a scan sees no half tables.
    QStringList m_names;
};
