#pragma once

#include "zubdeveloper/project/presetaddr.h"
#include "zubdeveloper/project/vk5firxmlexport.h"

#include <QMainWindow>

class DeviceCommBox;
class PresetManager;
class SlipDataExchanger;
class ZubDeviceOverviewModel;

// The developers' tools: the raw device command console and the export of the project's working preset as plain
// FIR XML for the DSP module family.
class DevTools : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr const char *ExportPathKey = "vk5XmlExportPath";

    // Nothing is owned.
    DevTools(SlipDataExchanger *exchanger, PresetManager *presetManager, ZubDeviceOverviewModel *model,
             QWidget *parent = nullptr);
    ~DevTools() override;

    DeviceCommBox *commBox() const { return m_commBox; }

public slots:
    void exportVk5FirXmlPlainText();

private:
    // Exports the project preset at the address, as its row holds it.
    void exportPreset(const Zub::PresetAddr &addr, const QString &path);
    void reportExportFailure(const QString &path, const QString &error);

    PresetManager *m_presetManager;
    DeviceCommBox *m_commBox;
    Vk5FirXmlExport m_exporter;
};
