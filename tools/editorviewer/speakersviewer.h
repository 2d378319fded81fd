#pragma once

#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class BasicConfigurationWidget;
class DbManager;
class DevicePreset;
class PresetManager;
class QWidget;
class ZUBDeviceConfigRepo;

// The developer window's "Speakers" pane over a working project of its own (in a temporary home, so that the
// user's working project stays untouched): a project file opened into it, or a new project of the device type,
// with SPK files imported as measurements.
class SpeakersViewer
{
public:
    // prepare runs on the working preset before the pane is built. Null with a message in *error on failure.
    static std::unique_ptr<SpeakersViewer> open(const QString &projectFile, int deviceType,
                                                const QStringList &measurementFiles,
                                                const std::function<void(DevicePreset *)> &prepare, QString *error);
    ~SpeakersViewer();

    BasicConfigurationWidget *pane() const { return m_pane; }
    PresetManager *manager() const { return m_manager.get(); }

private:
    SpeakersViewer() = default;

    QTemporaryDir m_home;
    std::unique_ptr<ZUBDeviceConfigRepo> m_repository;
    std::unique_ptr<DbManager> m_project;
    std::unique_ptr<PresetManager> m_manager;
    QPointer<BasicConfigurationWidget> m_pane;
};
