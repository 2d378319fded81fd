#pragma once

#include "system/library/framedescription.h"
#include "system/library/speakercomponentdescription.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <map>

class LoudspeakerSystemObject;
class QTextDocument;
class ScenarioDbManager;

// The PDF report of the working designer project: a title page with the name, the description and the list of
// products used, then one page per loudspeaker system with its drawing, its properties and its components. Reads the
// project; changes nothing.
class ScenarioReportGenerator
{
public:
    // How many of each cabinet and frame type the project uses, ordered by component id.
    struct ProductList
    {
        struct ById
        {
            template <typename Description>
            bool operator()(const Description &a, const Description &b) const
            {
                return a.geometry.componentId < b.geometry.componentId;
            }
        };
        std::map<SpeakerComponentDescription, int, ById> speakers;
        std::map<FrameDescription, int, ById> frames;
    };

    // Draws one loudspeaker system into an image of that size: a line array from the side, other systems obliquely.
    using SystemDrawer = std::function<QImage(LoudspeakerSystemObject *system, const QSize &size)>;
    static constexpr int PictureWidth = 300;
    static constexpr int PictureHeight = 600;

    // The manager is not owned.
    explicit ScenarioReportGenerator(ScenarioDbManager *db);

    // Replaces the drawing of the systems' pages; unset, the rigging plot draws them (RiggingPicture), or
    // drawCabinets in a process without widgets.
    void setSystemDrawer(SystemDrawer drawer);
    // The cabinets of the system with their definitions' drawings, black on white, scaled to fit; needs no widgets.
    static QImage drawCabinets(LoudspeakerSystemObject *system, const QSize &size);

    ProductList compileProductList() const;
    // The report as a text document: its pages' text, the systems' pictures as its resources and its style.
    void buildDocument(QTextDocument *document) const;
    // True once the complete report has replaced the file; false (and a warning) when it cannot be written.
    bool generatePdf(const QString &fileName);

private:
    QString productListHtml() const;
    QString systemHtml(LoudspeakerSystemObject *system, const QString &imageName) const;

    ScenarioDbManager *m_db;
    SystemDrawer m_drawer;
};
