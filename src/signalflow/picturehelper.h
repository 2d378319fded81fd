#pragma once

#include "presetlogic/zubpresetrules.h"

#include <QPair>
#include <QPicture>
#include <QVector>
#include <complex>

class QPixmap;

// The small pictures shown inside signal-flow elements. All but the pixmap picture span (0, 0) to (64, 29).
namespace PictureHelper {

using Curve = QPair<QVector<std::complex<double>>, QVector<double>>;

QPicture buildEqPicture(const Curve &curve);
QPicture buildXoverPicture(Zub::XoverType type, const Curve &curve);
QPicture buildPictureForLimiterType(Zub::LimiterType type);
QPicture buildPictureFromPixmap(const QPixmap &pixmap);

} // namespace PictureHelper
