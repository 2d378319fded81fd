/*
 * Builds the main window's widget tree in code and leaves a pointer to the widgets that other code
 * needs in the form's public fields. Those fields are null until setupUi has run, so it must come
 * before any use of them. Nothing is connected or filled with live data here. Qt's parent-child
 * ownership deletes the widgets with the window; the form itself deletes none, so its pointers
 * must not be used after that.
 */
#include "zubmanager/zubmanagerwindowform.h"
#include "modelgui/qelgui.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
// The logo and the "System" heading that stand in a stack's page without content.
QWidget *makeLogoPage(const QString &objectName)
{
    // The page starts without a parent; the caller must add it to a stack, which then takes
    // ownership.
    auto *page = new QWidget;
    page->setObjectName(objectName);
    auto *layout = new QHBoxLayout(page);
    auto *logo = new QLabel(page);
    logo->setPixmap(QPixmap(QStringLiteral("://logo")));
    // With scaling off, this caps the label and not the picture: a pixmap taller than 100 pixels
    // is cropped, not shrunk.
    logo->setMaximumHeight(100);
    logo->setScaledContents(false);
    logo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *heading = new QLabel(QStringLiteral("<h1>System</h1>"), page);
    layout->addWidget(logo);
    layout->addWidget(heading);
    return page;
}
} // namespace

void ZubManagerWindowForm::setupUi(QMainWindow *window)
{
    window->setObjectName(QStringLiteral("ZubManagerWindow"));
    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    gridLayout = new QGridLayout(centralWidget);
    gridLayout->setSpacing(6);

    leftStack = new QStackedWidget(centralWidget);
    leftStack->setObjectName(QStringLiteral("leftStack"));
    // Created without a parent, because addWidget below hands the box to the stack.
    developerBox = new QGroupBox(QStringLiteral("Designer Project"));
    developerBox->setObjectName(QStringLiteral("developerBox"));
    auto *developerLayout = new QVBoxLayout(developerBox);
    developerSummary = new QTextBrowser(developerBox);
    developerSummary->setObjectName(QStringLiteral("developerSummary"));
    openDeveloperButton = new QPushButton(QelGui::icon(QStringLiteral("://resources/mono/col-2b1803/box32.png")),
                                          QStringLiteral("Open Designer Project"), developerBox);
    openDeveloperButton->setObjectName(QStringLiteral("openDeveloperButton"));
    developerLayout->addWidget(developerSummary);
    developerLayout->addWidget(openDeveloperButton);
    // A stack shows the page added first until told otherwise, so the left side starts with the
    // project box at index 0 and the logo page waits at index 1.
    leftStack->addWidget(developerBox);
    userPlaceholder = makeLogoPage(QStringLiteral("userPlaceholder"));
    leftStack->addWidget(userPlaceholder);

    rightStack = new QStackedWidget(centralWidget);
    rightStack->setObjectName(QStringLiteral("rightStack"));
    placeholder = makeLogoPage(QStringLiteral("placeholder"));
    // Here the logo page goes in first, so the right side starts on it and the scenario box stays
    // hidden at index 1 until the current page is changed.
    rightStack->addWidget(placeholder);
    zubSystemBox = new QGroupBox(QStringLiteral("Scenario"));
    zubSystemBox->setObjectName(QStringLiteral("zubSystemBox"));
    auto *systemLayout = new QVBoxLayout(zubSystemBox);
    scenarioSummary = new QLabel(QStringLiteral("<h3>TBD</h3>\n\nSummary of the scenario edited in WEM"), zubSystemBox);
    scenarioSummary->setWordWrap(true);
    scenarioSummary->setFrameShape(QFrame::Box);
    openSystemButton = new QPushButton(QStringLiteral("Open WEM"), zubSystemBox);
    openSystemButton->setObjectName(QStringLiteral("openSystemButton"));
    systemLayout->addWidget(scenarioSummary);
    systemLayout->addWidget(openSystemButton);
    rightStack->addWidget(zubSystemBox);

    gridLayout->addWidget(leftStack, 0, 0);
    gridLayout->addWidget(rightStack, 0, 1);
    // Equal stretch factors share spare width evenly between the two stacks.
    gridLayout->setColumnStretch(0, 1);
    gridLayout->setColumnStretch(1, 1);

    devicesBox = new QGroupBox(QStringLiteral("Devices"), centralWidget);
    devicesBox->setObjectName(QStringLiteral("devicesBox"));
    auto *devicesLayout = new QVBoxLayout(devicesBox);
    deviceTableView = new QTableView(devicesBox);
    deviceTableView->setObjectName(QStringLiteral("deviceTableView"));
    // The table takes no keyboard focus and, with the next line, no selection, so code cannot rely
    // on a selected or current row to know which device is meant.
    deviceTableView->setFocusPolicy(Qt::NoFocus);
    deviceTableView->setSelectionMode(QAbstractItemView::NoSelection);
    devicesLayout->addWidget(deviceTableView);
    // Row 2, column 0, spanning one row and both columns, so the table runs below both stacks; row
    // 1 stays empty.
    gridLayout->addWidget(devicesBox, 2, 0, 1, 2);

    // The window takes ownership of the central widget, and likewise of the menu bar and status
    // bar set below.
    window->setCentralWidget(centralWidget);
    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    window->setMenuBar(menuBar);
    statusBar = new QStatusBar(window);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    window->setStatusBar(statusBar);
}
