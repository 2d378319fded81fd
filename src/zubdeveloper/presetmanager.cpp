/*
 * Keeps the repository, project and flash size it is given and answers preset queries from a
 * string list model created empty as its child, so the preset count is that model's row count. A
 * write-back request runs its callback before the call returns.
 */
#include "zubdeveloper/presetmanager.h"

#include "preset/devicepreset.h"

#include <QDebug>
#include <QStringListModel>

PresetManager::PresetManager(ZUBDeviceConfigRepo *repo, DbManager *project, int flashSizeMbit, QObject *parent)
    : QObject(parent)
    , m_repo(repo)
    , m_project(project)
    , m_flashSizeMbit(flashSizeMbit)
    , m_presetList(new QStringListModel(this))
{
    qDebug() << "Flash size" << flashSizeMbit << "MBit";
}

PresetManager::~PresetManager() = default;

int PresetManager::nPresets() const
{
    return m_presetList->rowCount();
}

QAbstractItemModel *PresetManager::presetListModel() const
{
    return m_presetList;
}

void PresetManager::writeWorkingPresetChangesToDbIfNeeded(const std::function<void()> &callback)
{
    // Nothing is ever pending without a working preset.
    if (callback)
        callback();
}

std::unique_ptr<DevicePreset> PresetManager::presetFromRow(int, bool) const
{
    return nullptr;
}
