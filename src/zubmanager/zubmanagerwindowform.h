#pragma once

class QGridLayout;
class QGroupBox;
class QLabel;
class QMainWindow;
class QMenuBar;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class QTableView;
class QTextBrowser;
class QWidget;

// The widgets of the main window, built onto it by setupUi: the project summary and the scenario side by side in
// two stacks, the device table below them.
class ZubManagerWindowForm
{
public:
    void setupUi(QMainWindow *window);

    QWidget *centralWidget = nullptr;
    QGridLayout *gridLayout = nullptr;
    QStackedWidget *leftStack = nullptr;
    QGroupBox *developerBox = nullptr;
    QTextBrowser *developerSummary = nullptr;
    QPushButton *openDeveloperButton = nullptr;
    QWidget *userPlaceholder = nullptr;
    QStackedWidget *rightStack = nullptr;
    QWidget *placeholder = nullptr;
    QGroupBox *zubSystemBox = nullptr;
    QLabel *scenarioSummary = nullptr;
    QPushButton *openSystemButton = nullptr;
    QGroupBox *devicesBox = nullptr;
    QTableView *deviceTableView = nullptr;
    QMenuBar *menuBar = nullptr;
    QStatusBar *statusBar = nullptr;
};
