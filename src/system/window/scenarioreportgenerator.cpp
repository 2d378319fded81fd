/*
 * Turns a project into a PDF report: generatePdf opens the target, buildDocument composes one HTML
 * text from title, description, product list and a section per speaker system, and QTextDocument
 * prints it through QPdfWriter. Pictures come from m_drawer and are stored in the document under
 * the name the section's image refers to. Text from the user passes through asTyped before it
 * enters the HTML, for table cells inside tableHtml. Pictures and style sheet are in place before
 * setHtml is called.
 */
#include "system/window/scenarioreportgenerator.h"

#include "modelgui/palette.h"
#include "system/library/geomjsonrenderer.h"
#include "system/library/projection.h"
#include "system/library/speakersystemdescription.h"
#include "system/model/devicesmodel.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/scenario.h"
#include "system/model/scenariodbmanager.h"
#include "system/model/zubsystemtrafos.h"
#include "system/views/riggingpicture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>

#include <utility>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ScenarioReportGenerator", text);
}

// Names and descriptions are the user's: markup characters print as typed, and so do runs of blanks and leading
// blanks, which HTML would run into one or drop.
QString asTyped(const QString &text)
{
    // Each blank followed by another becomes a no-break space; the lookahead leaves the next blank
    // to be tested in turn. Of three blanks two are replaced and the last stays ordinary, so the
    // line can still wrap there.
    static const QRegularExpression BlankBeforeBlank(QStringLiteral(" (?= )"));
    static const QRegularExpression LeadingBlank(QStringLiteral("(^|\n) "));
    // Escaping comes first, or it would escape the ampersands of the no-break spaces. The second
    // replacement puts back the newline it matched.
    return text.toHtmlEscaped()
        .replace(BlankBeforeBlank, QStringLiteral("&nbsp;"))
        .replace(LeadingBlank, QStringLiteral("\\1&nbsp;"));
}

// Escapes titles and cells itself, so callers pass plain text; text escaped before would print its
// entities. Titles and rows are not compared in length, so callers must keep their columns
// matched.
QString tableHtml(const QStringList &titles, const QVector<QStringList> &rows)
{
    QString html = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"5\"><thead><tr>");
    for (const QString &title : titles)
        html += QStringLiteral("<th>%1</th>").arg(asTyped(title));
    html += QStringLiteral("</tr></thead><tbody>");
    for (const QStringList &row : rows) {
        html += QStringLiteral("<tr>");
        for (const QString &cell : row)
            html += QStringLiteral("<td>%1</td>").arg(asTyped(cell));
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</tbody></table>");
}

// A value that rounds to zero prints without its sign: "-0.0 dB" would read as a cut.
QString fixedText(const QLocale &locale, double value, int decimals)
{
    // -0.04 with one decimal gives "-0.0", which reads back as zero and is printed as "0.0"; -0.06
    // gives "-0.1" and stays. The same locale reads the text back, because its decimal sign may be
    // a comma.
    const QString text = locale.toString(value, 'f', decimals);
    return locale.toDouble(text) == 0.0 ? locale.toString(0.0, 'f', decimals) : text;
}

QString orUnknown(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-- unknown --") : text;
}

// Names that begin with @ are no CSS: buildDocument runs a copy through Palette::processStyleSheet
// first. The classes pagebreak and speakerdiag are used by buildDocument and systemHtml.
const QString StyleSheetTemplate = QStringLiteral("\n"
                                                  "\t* {\n\t\tcolor: @baseBlack;\n\t}\n"
                                                  "\th1 {\n\t\tfont-size: xx-large;\n\t\ttext-align: center;\n\t}\n"
                                                  "\th2 {\n\t}\n"
                                                  "\tth {\n\t\tcolor: @baseColour;\n\t}\n"
                                                  "\ttable {\n\t\tborder-color: @baseBlack;\n\t\tborder-style: solid;\n\t}\n"
                                                  "\t.pagebreak {\n\t\tpage-break-before: always;\n\t}\n"
                                                  "\t.speakerdiag {\n\t\tfloat: right;\n\t}\n");

// The rigging plot is a widget: a process without widgets gets the cabinets drawn directly.
ScenarioReportGenerator::SystemDrawer defaultDrawer()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        return &RiggingPicture::draw;
    return &ScenarioReportGenerator::drawCabinets;
}

} // namespace

// The drawer is chosen here, so the application object has to exist already for the rigging plot
// to be taken.
ScenarioReportGenerator::ScenarioReportGenerator(ScenarioDbManager *db)
    : m_db(db)
    , m_drawer(defaultDrawer())
{
}

// An empty drawer brings back the default, so that buildDocument can call m_drawer without a test.
void ScenarioReportGenerator::setSystemDrawer(SystemDrawer drawer)
{
    m_drawer = drawer ? std::move(drawer) : defaultDrawer();
}

// Two passes: the first finds where each cabinet lies and the bounds of them together, the second
// draws with the scale that follows from those bounds. With no system, no cabinet or a caught
// exception, the result is a white image of the size asked for, so the report goes on.
QImage ScenarioReportGenerator::drawCabinets(LoudspeakerSystemObject *system, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    if (!system)
        return image;
    // Plot x forward and y up for a line array; the others seen from the front left and above.
    const ZubSystem::Projection view = system->systemCategory() == SpeakerSystemDescription::LineArray
                                           ? ZubSystem::Projection({1, 0, 0}, {0, 0, 1})
                                           : ZubSystem::Projection({0.6f, 0.8f, 0}, {-0.3f, 0.2f, 0.93f});
    struct Placed
    {
        std::shared_ptr<const GeomJsonRenderer> cabinet;
        ZubSystem::Projection projection;
        QTransform transform;
    };
    QVector<Placed> placed;
    QRectF bounds;
    try {
        const QVector<QelAlgo::AffineTransformation> trafos = system->componentTransformations();
        // Taking the smaller count keeps both trafos.at(i) and component(i) within range: with 5
        // transformations and 4 components, 4 are visited.
        const int n = std::min(int(trafos.size()), system->nComponents());
        for (int i = 0; i < n; ++i) {
            const SystemComponentGeometry geometry = system->component(i)->geometry();
            if (!geometry.cabinet)
                continue;
            // The placement in space is split in two: its rotation goes into the projection, its
            // shift becomes a flat transform in the plane of the picture.
            Placed p {geometry.cabinet, ZubSystem::rotateProjection(view, trafos.at(i)),
                      ZubSystem::translationPart(view, trafos.at(i))};
            // The bounds start as a null rectangle, which a union ignores, so the origin is not
            // pulled into them.
            bounds |= p.transform.mapRect(p.cabinet->boundingRectForProjection(p.projection));
            placed.append(p);
        }
    } catch (const std::exception &e) {
        qWarning() << "Cannot draw" << system->name() << ":" << e.what();
        return image;
    }
    if (placed.isEmpty() || bounds.width() <= 0 || bounds.height() <= 0)
        return image;
    // Same scale on both axes, centred, a margin of 5 %, y pointing up.
    const double margin = 0.05;
    // An image of 400 by 200 leaves 360 by 180 inside the margins; for bounds of 2 by 4 the scales
    // are 180 and 45, and 45 is taken so that both sides fit.
    const double scale = std::min(size.width() * (1 - 2 * margin) / bounds.width(),
                                  size.height() * (1 - 2 * margin) / bounds.height());
    // QTransform applies the last call to a point first: the centre of the bounds goes to the
    // origin, then the picture is scaled with y flipped, then moved to the middle of the image.
    QTransform toImage;
    toImage.translate(size.width() / 2.0, size.height() / 2.0);
    toImage.scale(scale, -scale);
    toImage.translate(-bounds.center().x(), -bounds.center().y());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen of width 0 draws lines one pixel wide at any scale.
    painter.setPen(QPen(Qt::black, 0));
    for (const Placed &p : placed)
        p.cabinet->render(&painter, p.projection, p.transform * toImage);
    return image;
}

// Counts over the whole project: equal descriptions in different systems share one entry, so 4 in
// one system and 6 in another give 10. Components of another category are logged and left out.
ScenarioReportGenerator::ProductList ScenarioReportGenerator::compileProductList() const
{
    ProductList list;
    for (LoudspeakerSystemObject *system : m_db->devicesModel()->speakerSystems()) {
        for (LoudspeakerComponentObject *component : system->components()) {
            switch (component->category()) {
            case LoudspeakerComponentObject::Speaker:
                ++list.speakers[component->speakerDescription()];
                break;
            case LoudspeakerComponentObject::Frame:
                ++list.frames[component->frameDescription()];
                break;
            default:
                qWarning() << "Component" << component->componentTypeId() << "has unknown category";
                break;
            }
        }
    }
    return list;
}

// Frames marked as hidden are counted but get no row. The heading's markup is part of the
// translated text, so a translation must keep it.
QString ScenarioReportGenerator::productListHtml() const
{
    const ProductList list = compileProductList();
    QVector<QStringList> rows;
    for (const auto &speaker : list.speakers)
        rows.append({speaker.first.geometry.name, tr("Speaker"), QString::number(speaker.second)});
    for (const auto &frame : list.frames) {
        if (!frame.first.geometry.isHiddenInPartsList)
            rows.append({frame.first.geometry.name, tr("Frame"), QString::number(frame.second)});
    }
    return tr("<h2>Product List</h2><br/>")
           + tableHtml({tr("Component Type"), tr("Category"), tr("Quantity")}, rows);
}

QString ScenarioReportGenerator::systemHtml(LoudspeakerSystemObject *system, const QString &imageName) const
{
    const QLocale locale;
    // Escaped here because it goes straight into the heading and the alt text; quotes are escaped
    // too, so a name with a quote does not end the attribute. imageName must be one that
    // buildDocument has registered.
    const QString name = asTyped(system->name());
    const QString breakAndTabs = QStringLiteral("\n\t\t\t\t\t\t");
    QString html = QStringLiteral("<div>") + breakAndTabs + QStringLiteral("<h2>%1</h2>").arg(name) + breakAndTabs
                   + QStringLiteral("<img class=\"speakerdiag\" src=\"%1\" alt=\"%2\"/>").arg(imageName, name)
                   + breakAndTabs + QStringLiteral("<br/>") + breakAndTabs;

    const int category = system->systemCategory();
    const SpeakerSystemDescription description = system->description();
    QVector<QStringList> properties {{tr("Manufacturer"), orUnknown(description.manufacturer)},
                                     {tr("System Type"), orUnknown(description.name)}};
    if (category == SpeakerSystemDescription::LineArray) {
        // Numbered from 1 as the rigging editor shows it; a frame without pin points has none to name.
        const int pinpoint = system->pinpoint();
        const bool named = pinpoint >= 0 && !system->baseFrameDescription().pinPoints.isEmpty();
        properties.append({tr("Pinpoint"), named ? QString::number(pinpoint + 1) : QStringLiteral("-")});
    }
    properties.append({tr("Weight"), fixedText(locale, system->weightFromComponent(0), 2) + QStringLiteral(" kg")});
    properties.append({tr("Gain Setting"), fixedText(locale, system->gain(), 1) + QStringLiteral(" dB")});
    // A single speaker gets no component table, so its filter setting is listed here. The count is
    // tested first since component(0) needs a component.
    if (category == SpeakerSystemDescription::SingleSpeaker && system->nComponents() > 0)
        properties.append({tr("Filter Setting"), system->component(0)->filterSettingName()});
    html += tableHtml({tr("Property"), tr("Value")}, properties) + QStringLiteral("<br/>");

    QVector<QStringList> rows;
    const QVector<LoudspeakerComponentObject *> components = system->components();
    for (int i = 0; i < components.size(); ++i) {
        const LoudspeakerComponentObject *component = components.at(i);
        const QString gain = fixedText(locale, component->gain(), 1) + QStringLiteral(" dB");
        if (category == SpeakerSystemDescription::LineArray) {
            // Whatever is not a speaker counts as a frame in this table, also a category that the
            // product list leaves out.
            const bool frame = component->category() != LoudspeakerComponentObject::Speaker;
            rows.append({QString::number(i + 1), component->geometry().name, frame ? tr("Frame") : tr("Speaker"),
                         fixedText(locale, component->mountAngle(), 1) + QStringLiteral("°"),
                         frame ? QStringLiteral("-") : component->filterSettingName(),
                         frame ? QStringLiteral("-") : gain});
        } else if (category == SpeakerSystemDescription::Cluster) {
            rows.append({QString::number(i + 1), component->geometry().name, component->filterSettingName(), gain});
        }
    }
    if (category == SpeakerSystemDescription::LineArray)
        html += tableHtml({QStringLiteral("#"), tr("Component Type"), tr("Category"), tr("Mount Angle"),
                           tr("Filter Setting"), tr("Gain Setting")},
                          rows);
    else if (category == SpeakerSystemDescription::Cluster)
        html += tableHtml({QStringLiteral("#"), tr("Component Type"), tr("Filter Setting"), tr("Gain")}, rows);
    return html + QStringLiteral("</div>");
}

void ScenarioReportGenerator::buildDocument(QTextDocument *document) const
{
    // Newlines are replaced after asTyped, which would escape the break tags and which finds
    // leading blanks by the newline before them.
    Scenario *scenario = m_db->scenario();
    // The description is typed on several lines, which HTML would run together.
    const QString description = asTyped(scenario->get(QStringLiteral("description")).toString())
                                    .replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    QString html = QStringLiteral("<html><body>")
        + QStringLiteral("<h1>%1</h1><br/><p>%2</p><br/>")
              .arg(asTyped(scenario->get(QStringLiteral("name")).toString()), description);
    html += productListHtml();

    int n = 0;
    for (LoudspeakerSystemObject *system : m_db->devicesModel()->speakerSystems()) {
        ++n;
        html += QStringLiteral("<div class=\"pagebreak\"/>");
        // The name is a key into the document's own resources, numbered from 1 so that systems
        // with equal names keep their own pictures.
        const QString imageName = QStringLiteral("widgets://system%1.png").arg(n);
        // A pixmap keeps one cache key, so the PDF embeds the picture once however many pages float it.
        document->addResource(QTextDocument::ImageResource, QUrl(imageName),
                              QPixmap::fromImage(m_drawer(system, QSize(PictureWidth, PictureHeight))));
        html += systemHtml(system, imageName);
    }
    html += QStringLiteral("</body></html>");

    QString styleSheet = StyleSheetTemplate;
    Palette::processStyleSheet(styleSheet);
    // The default style sheet is applied while HTML is being read, so it has to be set before
    // setHtml.
    document->setDefaultStyleSheet(styleSheet);
    document->setHtml(html);
}

bool ScenarioReportGenerator::generatePdf(const QString &fileName)
{
    // Written aside and put in place only when complete: a failed report leaves no half file.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Failed to open" << fileName;
        return false;
    }
    const QString name = m_db->scenario()->get(QStringLiteral("name")).toString();
    {
        // The inner block ends the writer and the document before the output is checked and
        // committed, so neither can write after that.
        QPdfWriter writer(&file);
        // The three arguments are filled in together, so a project name that contains %1 is kept
        // as it is.
        writer.setTitle(tr("%1 %2 Report - %3")
                            .arg(QCoreApplication::organizationName(), QCoreApplication::applicationName(), name));
        writer.setCreator(QStringLiteral("%1 %2").arg(QCoreApplication::organizationName(),
                                                      QCoreApplication::applicationName()));
        writer.setPageSize(QPageSize(QPageSize::A4));
        QTextDocument document;
        buildDocument(&document);
        document.print(&writer);
    }
    // commit() flushes the last buffered part without seeing that flush fail (a full disk) and would put a cut report
    // in place of the earlier one: it is flushed and checked first.
    if (file.error() != QFileDevice::NoError || !file.flush() || !file.commit()) {
        // Without a successful commit QSaveFile discards what it wrote, and an earlier report
        // under that name stays.
        qWarning() << "Failed to write" << fileName << ":" << file.errorString();
        return false;
    }
    return true;
}
