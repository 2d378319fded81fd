#pragma once

#include <QString>

class MeasurementListModel;
class QWidget;

// The command that imports one measurement file chosen by the user (spectrum, MLSSA, CLIO, CLIO Pocket or a text
// table) into a measurement list. Asks through UserPrompt::current().
class MeasurementImportUI
{
public:
    static constexpr const char *PathSettingsKey = "measurementPath";

    // The row of the new measurement in the model; negative when nothing was imported (cancelled, or failed after
    // an "Import Error" box). A success remembers the file for the next file dialog.
    static int importMeasurementFromUserFile(const QString &caption, MeasurementListModel *model, QWidget *parent);
};
