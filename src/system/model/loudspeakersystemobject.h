#pragma once

#include "algo/affinetransformation.h"
#include "system/library/clustersetupdescription.h"
#include "system/library/framedescription.h"
#include "system/library/speakersystemdescription.h"
#include "system/library/systemcomponentgeometry.h"
#include "system/model/deviceobject.h"
#include "system/model/qeltools.h"

#include <QIcon>
#include <QLineF>
#include <QMap>
#include <QVector3D>
#include <QVector>

#include <functional>
#include <utility>
#include <vector>

class DevicesModel;
class LoudspeakerComponentObject;
class QAction;
class SpeakerLibrary;

// A loudspeaker system of a designer project: a device row of category 1, its row of "device_loudspeaker_system"
// (keys "ls.<column>") and its components, the rows of "line_array_component" in id order. A line array's component
// 0 is its base frame. Besides the columns it offers the rigging geometry of the hung array (gravity centre,
// pinpoint, hang angle) and its warnings.
class LoudspeakerSystemObject : public DeviceObject
{
    Q_OBJECT
public:
    enum LoudspeakerSystemField {
        DeviceId = 0,
        SystemType,
        PosX,
        PosY,
        PosZ,
        DirPhi,
        Gain,
        IsManualPinpoint,
        Pinpoint,
        ClusterSetup,
        IsMute
    };

    static const QString LsTable;

    LoudspeakerSystemObject(DevicesModel *model, const QSqlRecord &record);
    ~LoudspeakerSystemObject() override;

    // The columns of "device_loudspeaker_system" in a project file of that version.
    static QStringList lsColumns(int fileVersion);
    static QString defaultComponentInputId(int index);

    DevicesModel *devicesModel() const { return m_devices; }
    QAction *muteAction() const { return m_muteAction; }
    bool isMute() const;
    QIcon icon() const override;
    QStringList availableInputs() const override;
    bool canBeCloned() const override;
    WarningList warnings() const override;
    double gain() const;

    // Components, loaded on first use. component() throws ProjectDataInconsistency outside the list.
    void loadComponentsIfNeeded() const;
    int nComponents() const;
    LoudspeakerComponentObject *component(int index) const;
    QVector<LoudspeakerComponentObject *> components() const;
    int positionInSystem(const LoudspeakerComponentObject *component) const;
    LoudspeakerComponentObject *buildComponent(int rowId);
    void forgetComponents();
    QMap<QString, int> componentCountByType() const;

    const SpeakerLibrary *speakerLib() const;
    SpeakerSystemDescription description() const;
    int systemCategory() const;
    int nMaxComponents() const;
    FrameDescription baseFrameDescription() const;
    QString baseSetupId() const;
    ClusterSetupDescription clusterSetup() const;

    QSqlRecord loudspeakerSystemRecord() const;
    QVariant getByLsColId(LoudspeakerSystemField field) const;
    void sqlDeleteAllComponents();
    // Clusters must hold the components of their setup in its order; other systems are valid.
    bool validate() const;
    // Position, direction, gains and mount angles are numbers the views and the prediction can compute with.
    bool hasUsableNumbers() const;

    // Composition changes. Each rewrites the rows in one transaction and re-routes the components' inputs; on any
    // failure it is rolled back, the cached row and the component objects stay as they were (with their edits not
    // yet saved) and no keys are returned.
    QSet<QString> setSystemType(const QString &systemTypeId);
    // A line array's frame, or a cluster's setup.
    QSet<QString> setBaseSetup(const QString &setupId);
    bool rebuildCluster();
    // n counts the base frame. Grows with the first type allowed after the last component, each speaker fed from
    // the virtual matrix; shrinks from the end. False when refused or rolled back.
    bool setNComponents(int n);
    // Row rewrites inside the caller's transaction, after the old component rows were deleted; they throw
    // DbTransactionFailed or ProjectDataInconsistency.
    void sqlTransformToLineArray(const SpeakerSystemDescription &description, const FrameDescription &frame);
    void sqlTransformToCluster(const SpeakerSystemDescription &description);
    void sqlTransformToSingleSpeaker(const SpeakerSystemDescription &description);

    // Called by a component after its type or its angle was set.
    void finishComponentTypeChange(const LoudspeakerComponentObject *component);
    void notifyAngleChanged();
    void notifyFilterSettingChanged();

    // Geometry. Lengths in metres, angles in degrees; z is the vertical.
    QVector3D pos() const;
    double dirPhi_deg() const;
    QLineF aimLine(double length) const;
    double weightFromComponent(int index) const;
    QVector3D gravityCentreFromComponent(int index) const;
    QVector3D gravityCentre() const;
    // The chosen pin of the base frame. A stored pin the frame does not have (its definition was replaced by one with
    // fewer pins, or a hand-edited project) counts as the pin nearest to the gravity vertical, as the automatic choice
    // takes it. The stored value is left as it is until a pin is chosen.
    int pinpoint() const;
    bool isManualPinpoint() const;
    // The chosen pin in system coordinates; the base frame's origin when the frame has no pins.
    QVector3D pinpointCoordinate() const;
    // (index, horizontal distance from the gravity centre) of the pin nearest to it; (-1, 0) when component 0 is no
    // known frame or the frame has no pins.
    std::pair<int, float> calculatePinpoint() const;
    QSet<QString> updatePinpointInternal();
    void updatePinpoint();
    void updateMounting();
    double calculateBaseMountAngle() const;
    void updateBaseMountAngle();
    double calculateDelta() const;
    int lineArrayDirection() const;
    QVector3D defaultRelPosOfComponent(int index) const;
    // Snaps component index to the allowed angle nearest to angle (the smaller on a tie) and returns it; a
    // connection without allowed angles keeps the component's angle.
    double setComponentToClosestAngle(double angle, int index);
    // One transformation per component, from its own coordinates into the system's.
    QVector<QelAlgo::AffineTransformation> componentTransformations() const;

signals:
    void somethingChangedOnComponent(const QString &key, int index);

protected:
    void removeFromDb() override;
    void save() override;
    QSqlRecord selectRecord(const QString &prefix) const override;
    void finishSetting(const QString &key, const QVariant &value) override;
    QVariant getCalculated(const QString &name) const override;
    QSet<QString> setCalculated(const QString &name, const QVariant &value) override;

private:
    // Components the prediction cannot build.
    WarningList silencingWarnings() const;
    // What the geometry reads of the components, taken once per computation.
    struct Rig
    {
        FrameDescription frame;
        QVector<SystemComponentGeometry> geometries;
        QVector<QelAlgo::AffineTransformation> trafos;
    };
    Rig rig() const;
    static QVector3D gravityCentreOf(const Rig &rig, int index);
    static double weightOf(const Rig &rig, int index);
    static QVector3D pinOf(const Rig &rig, int index);
    static int chosenPinOf(const Rig &rig, int stored);
    int storedPinpoint() const;
    static std::pair<int, float> pinpointOf(const Rig &rig);

    LoudspeakerComponentObject *addComponentInternal(const QSqlRecord &row) const;
    // Runs a rewrite of all component rows after removing every connection into this device and the old rows.
    bool replaceAllComponents(const std::function<void()> &build);
    // The cached row and the component objects, taken before a composition change and put back when it is
    // refused.
    struct CompositionSnapshot
    {
        QSqlRecord row;
        std::vector<QelTools::qup<LoudspeakerComponentObject>> components;
        bool componentsLoaded = false;
    };
    CompositionSnapshot takeComposition();
    void restoreComposition(CompositionSnapshot &taken);
    void sqlWriteSystemRow();
    void releaseComponents() const;
    // True when the hung components weigh something; logs otherwise.
    bool hasWeight(const Rig &rig, const char *what) const;

    QIcon m_plainIcon;
    QIcon m_mutedIcon;
    QAction *m_muteAction;
    DevicesModel *m_devices;
    mutable std::vector<QelTools::qup<LoudspeakerComponentObject>> m_components;
    mutable bool m_componentsLoaded = false;
    bool m_typeChangeInProgress = false;
};
