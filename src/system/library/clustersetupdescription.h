#pragma once

#include "algo/point.h"

#include <QJsonObject>
#include <QString>
#include <QVector>

class SpeakerLibrary;

// One speaker of a cluster setup: which component, where, and pointing where (degrees: horizontal, tilt, roll).
struct ClusterSetupElement
{
    QString componentId;
    QelAlgo::Point position;
    double phi = 0.0;
    double theta = 0.0;
    double psi = 0.0;
};

// A fixed arrangement of the speakers of a cluster system, found by its setup id.
class ClusterSetupDescription
{
public:
    ClusterSetupDescription() = default;
    // Throws ConfigurationError.
    ClusterSetupDescription(const QJsonObject &json, const SpeakerLibrary *library);

    const SpeakerLibrary *library = nullptr;
    QString setupId;
    QString name;
    QVector<ClusterSetupElement> elements;
};
