#pragma once

#include <QDialog>
#include <QList>

#include <functional>
#include <memory>

class QPushButton;
class QTableView;
class ScenarioDbManager;
class SpeakerLibraryModel;
class Ui_WoxManagerWindow;
class WoxFilesModel;

// The installed speaker definitions, with installation of definition files (verified in the background first) and
// uninstallation of definitions the open project does not use.
class WoxManagerWindow : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char *ImportPathKey = "woxImportPath";

    // The manager's speaker library model and installed-definition table are used, not owned.
    WoxManagerWindow(ScenarioDbManager *manager, QWidget *parent = nullptr);
    ~WoxManagerWindow() override;

    // Lets the user choose a definition file and installs it; parent holds the dialogs, the overlay and messages.
    void runWoxImport(QWidget *parent);
    // Verifies the file in the background, then installs it, asks first or reports why not. Returns at once.
    void tryImportWox(const QString &fileName, QWidget *parent);
    // Asks, then uninstalls the definition.
    void performUninstall(const QString &woxId);

    QTableView *table() const;
    QPushButton *installButton() const;

private:
    // Runs the decision about a verified file (a question, an installation, a message) once the decisions before it
    // have ended.
    void decideInTurn(std::function<void()> decision);
    void decideWaiting();

    std::unique_ptr<Ui_WoxManagerWindow> m_ui;
    SpeakerLibraryModel *m_library;
    WoxFilesModel *m_files;
    QList<std::function<void()>> m_waitingDecisions;
    bool m_deciding = false;
};
