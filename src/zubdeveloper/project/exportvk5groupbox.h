#pragma once

#include <QGroupBox>

#include <memory>

class PresetManager;
class QPushButton;
class Vk5ChannelEditor;
class Vk5FirXmlExport;

// "VK5": the channel mapping of the working preset and the FIR coefficient export of its stored row, encrypted or
// as plain text. The buttons are off while no row is being edited.
class ExportVk5GroupBox : public QGroupBox
{
    Q_OBJECT

public:
    static constexpr const char *PathKey = "vk5XmlExportPath";

    // The preset manager is not owned.
    ExportVk5GroupBox(PresetManager *manager, QWidget *parent = nullptr);
    ~ExportVk5GroupBox() override;

    // Asks for a file and exports the working row once pending edits are written back.
    void exportVk5FirXml(bool encrypt);

    Vk5ChannelEditor *channelEditor() const { return m_editor; }
    QPushButton *encryptedButton() const { return m_encryptedButton; }
    QPushButton *plainTextButton() const { return m_plainTextButton; }

private:
    void updateButtons();
    void exportRow(const QString &fileName, bool encrypt);

    PresetManager *m_manager;
    std::unique_ptr<Vk5FirXmlExport> m_exporter;
    Vk5ChannelEditor *m_editor;
    QPushButton *m_encryptedButton;
    QPushButton *m_plainTextButton;
};
