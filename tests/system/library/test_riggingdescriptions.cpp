/*
 * Checks how rigging definitions are read from JSON and how the geometry answers questions about
 * connections, angles and limits. One archive in a temporary folder holds the cabinet drawings,
 * good and damaged; helpers extend a base component or frame by a few members, parse the text and
 * build the description from it. Reading happens in the constructors, so a bad definition shows as
 * a ConfigurationError from the construction. A table covers values and messages for four kinds of
 * input, and the later tests query the geometries and frames they build.
 */
#include "preset/qelexception.h"
#include "system/library/clustersetupdescription.h"
#include "system/library/framedescription.h"
#include "system/library/geomjsonrenderer.h"
#include "system/library/systemcomponentgeometry.h"

#include <QDir>
#include <QJsonDocument>
#include <QLocale>
#include <QTemporaryDir>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Two edges, the second with a text where a coordinate belongs. It still reads as two edges, so a
// wrong type inside a point is tolerated, unlike a wrong number of coordinates.
const QByteArray drawing = R"({"format_version": 1, "edges": [[[0,0,0],[1,0,0]], [[1,0,0],[1,"x",1]]]})";

// A definition archive with the plain cabinet entries the geometries name.
class Archive
{
public:
    Archive()
    {
        path = QDir(dir.path()).absoluteFilePath(QStringLiteral("speaker.zip"));
        QuaZip zip(path);
        EXPECT_TRUE(zip.open(QuaZip::mdCreate));
        add(zip, QStringLiteral("cab.json"), drawing);
        add(zip, QStringLiteral("bad.json"), R"({"format_version": 2, "edges": []})");
        // Valid JSON once read whole; the reader must give up before.
        add(zip, QStringLiteral("huge.json"),
            QByteArray(R"({"format_version": 1, "edges": []})")
                + QByteArray(int(SystemComponentGeometry::MaxCabinetEntrySize), ' '));
        // A drawing that still parses, stored under headers it does not match: damaged in the archive.
        const auto crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(drawing.constData()), uInt(drawing.size())));
        // Flipping the lowest bit gives a checksum that is certainly wrong, while the size is
        // right. The next entry is the reverse: right checksum, declared size ten bytes too long.
        // Each fault is thus tested alone.
        addStored(zip, QStringLiteral("crc.json"), drawing, quint32(drawing.size()), crc ^ 1);
        addStored(zip, QStringLiteral("short.json"), drawing, quint32(drawing.size()) + 10, crc);
        zip.close();
        EXPECT_EQ(zip.getZipError(), 0);
    }

    QString path;

private:
    static void add(QuaZip &zip, const QString &name, const QByteArray &content)
    {
        QuaZipFile file(&zip);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
        ASSERT_EQ(file.write(content), content.size());
        file.close();
    }

    // Stored as it is, under headers that declare declaredSize bytes with the given CRC.
    static void addStored(QuaZip &zip, const QString &name, const QByteArray &content, quint32 declaredSize,
                          quint32 crc)
    {
        QuaZipFile file(&zip);
        QuaZipNewInfo info(name);
        info.uncompressedSize = declaredSize;
        // The last argument opens the entry in raw mode: QuaZip then takes the checksum and the
        // uncompressed size from the caller instead of computing them. Method 0 means stored, so
        // the raw bytes are the content itself.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly, info, nullptr, crc, 0, 0, true));
        ASSERT_EQ(file.write(content), content.size());
        file.close();
    }

    QTemporaryDir dir;
};

const Archive &archive()
{
    // Made at the first call and kept to the end of the process; the tests only read it, so they
    // can share it in any order.
    static const Archive a;
    return a;
}

QJsonObject object(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.constData();
    return doc.object();
}

// Left without its closing brace so that further members can be added; every user has to close it.
// The height and pivot checks further down rely on the -0.5 in next_pivot.
const QByteArray component = R"({"component_id": "B", "name": "Box", "weight": 30, "cabinet": "cab.json",
    "next_pivot": [0, 0, -0.5])";
const QByteArray frame = R"({"frame_category": 0, "component_id": "F1", "name": "Frame", "weight": 10,
    "cabinet": "cab.json", "next_pivot": [0, 0, 0], "pin_points": [[0, 0, 0.1]])";

enum class Kind { Component, Frame, Cluster, Drawing };

struct ReadCase
{
    Kind kind;
    QByteArray json;
    QString message; // empty when the reading succeeds
    std::function<void(const QJsonObject &)> check;
};

// Builds the object of the given kind and lets a ConfigurationError through to the caller. After a
// success the values of interest are copied into a plain JSON object, so one type of check
// function serves all four kinds.
void read(Kind kind, const QByteArray &json, const std::function<void(const QJsonObject &)> &check)
{
    switch (kind) {
    case Kind::Component: {
        const SystemComponentGeometry g(object(json), archive().path);
        // The load limit is looked at only when there is a connection, because first() must not be
        // called on an empty container.
        if (check)
            check(QJsonObject{{"weight", g.weight}, {"gravity_x", g.gravityCentre.x},
                              {"has_load_limit", !g.connections.isEmpty() && bool(g.connections.first().loadLimit)},
                              {"edges", g.cabinet->edges().size()}, {"turned", g.isTurnedOnGround},
                              {"hidden", g.isHiddenInPartsList}});
        break;
    }
    case Kind::Frame: {
        const FrameDescription f(object(json), archive().path);
        if (check)
            check(QJsonObject{{"category", f.frameCategory}, {"pins", f.pinPoints.size()}});
        break;
    }
    case Kind::Cluster: {
        const ClusterSetupDescription s(object(json), nullptr);
        if (check)
            check(QJsonObject{{"elements", s.elements.size()}, {"psi", s.elements.value(0).psi}});
        break;
    }
    case Kind::Drawing: {
        const GeomJsonRenderer r(json);
        if (check)
            check(QJsonObject{{"edges", r.edges().size()}});
        break;
    }
    }
}

// The base object (without its closing brace) with the members added, those it has already replaced. The text has
// each key once: Qt 5's parser leaks the array or object that a repeated key replaces.
QByteArray with(const QByteArray &base, const char *members)
{
    QJsonObject merged = object(base + "}");
    const QJsonObject added = object(QByteArray("{") + members + "}");
    // insert() replaces the value of a key that is already there: a frame_category of 1.5 added to
    // the base frame leaves 1.5 and no trace of the 0.
    for (auto m = added.begin(); m != added.end(); ++m)
        merged.insert(m.key(), m.value());
    return QJsonDocument(merged).toJson(QJsonDocument::Compact);
}

const char *errorPrefix = "ConfigurationError: Couldn't parse ";

TEST(RiggingDescriptions, ReadOrFailWithSubjectAndMessage)
{
    const auto msg = [](const char *subject, const char *message) {
        return QString::fromUtf8(errorPrefix) + QStringLiteral("\"%1\": %2").arg(QString::fromUtf8(subject),
                                                                                  QString::fromUtf8(message));
    };
    // Rows that must fail early hold just the members up to the failing one, which relies on the
    // reading order: component_id, name, weight, cabinet. An archive entry that is missing, too
    // large, damaged or spelled in another case gives the same message under its own name, while
    // one that opens but has an unsupported version is reported under "geom". Not every bad value
    // is an error: gravity_centre with two numbers falls back to 0, though next_pivot with two
    // numbers fails, and a load_limit of 0 counts as no limit.
    const std::vector<ReadCase> cases{
        {Kind::Component, component + "}", {},
         [](const QJsonObject &o) {
             EXPECT_EQ(o["weight"].toDouble(), 30.0);
             EXPECT_EQ(o["edges"].toInt(), 2);
         }},
        {Kind::Component, R"({"component_id": 3})", msg("component_id", "Expected a string."), {}},
        {Kind::Component, R"({"component_id": "B", "name": "Box", "weight": "30"})", msg("weight", "Expected a number."), {}},
        {Kind::Component, R"({"component_id": "B", "name": "Box", "weight": 1, "cabinet": "missing.json"})",
         msg("missing.json", "cannot be opened"), {}},
        {Kind::Component, R"({"component_id": "B", "name": "Box", "weight": 1, "cabinet": "CAB.json"})",
         msg("CAB.json", "cannot be opened"), {}},
        {Kind::Component, R"({"component_id": "B", "name": "Box", "weight": 1, "cabinet": "huge.json"})",
         msg("huge.json", "cannot be opened"), {}},
        {Kind::Component, R"({"component_id": "B", "name": "Box", "weight": 1, "cabinet": "crc.json"})",
         msg("crc.json", "cannot be opened"), {}},
        {Kind::Component, R"({"component_id": "B", "name": "Box", "weight": 1, "cabinet": "short.json"})",
         msg("short.json", "cannot be opened"), {}},
        {Kind::Component, R"({"component_id": "B", "name": "Box", "weight": 1, "cabinet": "bad.json"})",
         msg("geom", "Unsupported version: 2"), {}},
        {Kind::Component, R"({"component_id": "B", "name": "Box", "weight": 1, "cabinet": "cab.json",
             "next_pivot": [0, 1]})", msg("next_pivot", "Expecting an array with 3 coordinates."), {}},
        {Kind::Component, with(component, R"("gravity_centre": [1, 2])"), {},
         [](const QJsonObject &o) { EXPECT_EQ(o["gravity_x"].toDouble(), 0.0); }},
        {Kind::Component, with(component, R"("connections": [{"allowed_angles": [0, 2, 4], "allowed_angle_names":
             ["a", "b"], "to": "B"}])"), msg("allowed_angle_names", "Size needs to match allowed_angles"), {}},
        {Kind::Component, with(component, R"("connections": [{"allowed_angles": [0], "allowed_angle_names": [0],
             "to": "B"}])"), msg("allowed_angle_names", "Expected an array of strings."), {}},
        {Kind::Component, with(component, R"("is_turned_on_ground": 0, "is_hidden_in_parts_list": "yes")"), {},
         [](const QJsonObject &o) {
             // Neither 0 nor a text is a boolean, and neither is an error: the member then takes
             // its default, true for turned and false for hidden.
             EXPECT_TRUE(o["turned"].toBool());
             EXPECT_FALSE(o["hidden"].toBool());
         }},
        {Kind::Component, with(component, R"("is_turned_on_ground": false, "is_hidden_in_parts_list": true)"), {},
         [](const QJsonObject &o) {
             EXPECT_FALSE(o["turned"].toBool());
             EXPECT_TRUE(o["hidden"].toBool());
         }},
        {Kind::Component, with(component, R"("connections": [{"allowed_angles": [0, "2"], "to": "B"}])"),
         msg("allowed_angles", "Expected an array of numbers."), {}},
        {Kind::Component, with(component, R"("connections": [5])"), msg("allowed_angles", "Expected an array (1)."), {}},
        {Kind::Component, with(component, R"("connections": [{"allowed_angles": [], "to": 1}])"),
         msg("to", "Expected a string."), {}},
        {Kind::Component, with(component, R"("connections": [{"allowed_angles": [], "to": "B", "load_limit": 0}])"), {},
         [](const QJsonObject &o) { EXPECT_FALSE(o["has_load_limit"].toBool()); }},
        {Kind::Component, with(component, R"("connections": [{"allowed_angles": [], "to": "B", "load_limit": 0.5}])"),
         {}, [](const QJsonObject &o) { EXPECT_TRUE(o["has_load_limit"].toBool()); }},
        {Kind::Frame, with(frame, R"("frame_category": 1.5)"), {},
         [](const QJsonObject &o) {
             // 1.5 is a number but no integer, so it reads as 0 without an error; a text in its
             // place fails, as the next row shows.
             EXPECT_EQ(o["category"].toInt(), 0);
             EXPECT_EQ(o["pins"].toInt(), 1);
         }},
        {Kind::Frame, with(frame, R"("frame_category": "1")"), msg("frame_category", "Expected an integer."), {}},
        {Kind::Frame, with(frame, R"("pin_points": [[0, 0, 0], [1, 2]])"),
         msg("Frame", "Each pin point has to be a 3D vector"), {}},
        {Kind::Frame, with(frame, R"("pin_points": 3)"), msg("pin_points", "Expected an array (1)."), {}},
        {Kind::Frame, with(frame, R"("limit": {"number": {"total": "16"}})"), msg("total", "Expected an integer."), {}},
        {Kind::Cluster, R"({"setup_id": "s", "name": "S", "elements": [{"direction": [10, 0, 0, 5],
             "component_id": "B", "position": [0, 0, 0]}]})", {},
         [](const QJsonObject &o) {
             EXPECT_EQ(o["elements"].toInt(), 1);
             // Psi is the third number, 0. The surplus 5 is ignored, while a direction with two
             // numbers fails.
             EXPECT_EQ(o["psi"].toDouble(), 0.0);
         }},
        {Kind::Cluster, R"({"setup_id": "s", "name": "S", "elements": [{"direction": [10, 0]}]})",
         msg("direction", "needs three elements (phi, theta, psi)"), {}},
        {Kind::Cluster, R"({"setup_id": "s", "name": "S", "elements": [3]})",
         msg("elements (Cluster)", "is not a JSON object"), {}},
        {Kind::Cluster, R"({"setup_id": "s", "name": "S", "elements": [{"direction": [1, 2, 3], "component_id": "B",
             "position": [1, 2]}]})", msg("position", "Expecting an array with 3 coordinates."), {}},
        {Kind::Cluster, R"({"setup_id": "s", "name": 1})", msg("name", "Expected a string."), {}},
        {Kind::Cluster, R"({"setup_id": "s", "name": "S", "elements": {}})", msg("elements", "Expected an array (1)."),
         {}},
        {Kind::Drawing, drawing, {}, [](const QJsonObject &o) { EXPECT_EQ(o["edges"].toInt(), 2); }},
        {Kind::Drawing, R"({"format_version": 2, "edges": []})", msg("geom", "Unsupported version: 2"), {}},
        {Kind::Drawing, R"([1])", msg("geom", "File is not a JSON object."), {}},
        {Kind::Drawing, R"({"format_version": 1, "edges": [[[0,0,0]]]})", msg("geom.edges", "edge has 1 elements (needs 2)"), {}},
        {Kind::Drawing, R"({"format_version": 1, "edges": ["e"]})", msg("geom.edges", "e is not an array"), {}},
        {Kind::Drawing, R"({"format_version": 1, "edges": [[[0,0,0],[0, 0]]]})",
         msg("geom.edge", "point has 2 elements (needs 3)"), {}},
        {Kind::Drawing, R"({"format_version": 1, "edges": [[[0,0,0], "p"]]})", msg("geom.edge", "p is not a 3d vector"), {}},
        {Kind::Drawing, R"({"format_version": 1, "edges": 4})", msg("edges", "Expected an array (1)."), {}},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.json.constData());
        try {
            read(c.kind, c.json, c.check);
            // Reached only without an error, so a row that expects one fails here; an error in a
            // row that expects none fails at the comparison below, against the empty message.
            EXPECT_TRUE(c.message.isEmpty()) << "read without error";
        } catch (const ConfigurationError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.message);
        }
    }
}

TEST(RiggingDescriptions, DrawingThatIsNoJsonNamesTheParserError)
{
    try {
        GeomJsonRenderer r("{");
        FAIL();
    } catch (const ConfigurationError &e) {
        // Just the start is compared, because the rest is the wording of Qt's parser.
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
            QString::fromUtf8(errorPrefix) + QStringLiteral("\"geom\": Failed parsing JSON:\n")))
            << e.what();
    }
}

SystemComponentGeometry geometry(const QByteArray &members)
{
    return SystemComponentGeometry(object(with(component, members)), archive().path);
}

// The base frame already has a component_id, so the text repeats the key and the last one counts.
// A repeated array or object would meet the leak described at with(), so "extra" should bring new
// keys only, starting with a comma.
FrameDescription frameWithId(const char *id, const char *extra = "")
{
    return FrameDescription(object(frame + ", \"component_id\": \"" + id + "\"" + extra + "}"), archive().path);
}

TEST(RiggingDescriptions, ConnectionsRestrictedToABaseFrame)
{
    // A general connection to B, one to B for base frame F1 alone, and one to A. The two to B
    // differ in angles and shift, so the results tell which was picked.
    const SystemComponentGeometry box = geometry(R"("connections": [
        {"to": "B", "allowed_angles": [0, 2.5], "shift": [0.1, 0, 0]},
        {"to": "B", "restrict_to_configuration": "F1", "allowed_angles": [1], "allowed_angle_names": ["one"],
         "shift": [0, 0.2, 0]},
        {"to": "A", "allowed_angles": [3]}])");
    const SystemComponentGeometry next = geometry("\"component_id\": \"B\"");
    const FrameDescription f1 = frameWithId("F1");
    const FrameDescription f2 = frameWithId("F2");

    // For F1 the restricted connection wins over the general one, although it is listed later.
    EXPECT_EQ(box.connectionTo(next, f1).allowedAngles, QVector<double>{1});
    EXPECT_EQ(box.allowedAngleNamesTo(next, f1), QStringList{"one"});
    // B stands twice because both of its connections apply to F1; with F2 just the general one
    // does. The ids come sorted, not in listed order.
    EXPECT_EQ(box.allowedNextComponentIds(f1), (QStringList{"A", "B", "B"}));
    const QelAlgo::Point p1 = box.pivotForConnectionTo(next, f1);
    // The pivot is next_pivot plus the shift of the chosen connection: (0, 0, -0.5) + (0, 0.2, 0)
    // = (0, 0.2, -0.5).
    EXPECT_DOUBLE_EQ(p1.y, 0.2);
    EXPECT_DOUBLE_EQ(p1.z, -0.5);

    EXPECT_EQ(box.connectionTo(next, f2).allowedAngles, (QVector<double>{0, 2.5}));
    EXPECT_EQ(box.allowedNextComponentIds(f2), (QStringList{"A", "B"}));
    EXPECT_DOUBLE_EQ(box.pivotForConnectionTo(next, f2).x, 0.1);
    const QLocale previous;
    // Without allowed_angle_names the names are made from the angles in the default locale, so the
    // decimal point has to be fixed. EXPECT does not leave the test, so the old locale is put back
    // even after a failed comparison.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(box.allowedAngleNamesTo(next, f2), (QStringList{"0.0°", "2.5°"}));
    QLocale::setDefault(previous);

    const SystemComponentGeometry plain = geometry("\"weight\": 1");
    // Having no connections is a valid state: the queries give empty results and no load limit
    // instead of an error.
    EXPECT_TRUE(plain.allowedNextComponentIds(f1).isEmpty());
    EXPECT_TRUE(plain.connectionTo(next, f1).allowedAngles.isEmpty());
    EXPECT_FALSE(plain.connectionTo(next, f1).loadLimit);
    EXPECT_FLOAT_EQ(float(plain.height()), 0.5f);
}

struct ClosestAngleCase
{
    const char *label;
    const char *angles; // as the definition lists them
    double wanted;
    double chosen;
};

class ClosestAllowedAngle : public ::testing::TestWithParam<ClosestAngleCase>
{
};

// A type change, a longer array and the automatic splay snap each mount angle to the nearest one the connection
// allows, whatever order the definition lists them in.
TEST_P(ClosestAllowedAngle, IsTheNearestOfTheListedAngles)
{
    const ClosestAngleCase &c = GetParam();
    const SystemComponentGeometry box
        = geometry(QByteArray(R"("connections": [{"to": "B", "allowed_angles": )") + c.angles + "}]");
    // The second geometry keeps the base's component_id B, which the connection's "to" has to
    // match; without a restriction the frame's id does not matter.
    const ComponentConnection connection = box.connectionTo(geometry("\"weight\": 1"), frameWithId("F1"));
    EXPECT_EQ(connection.closestAllowedAngle(c.wanted), c.chosen);
}

// A tie goes to the smaller angle, not to the one listed first: 2.5 lies as far from 2 as from 3
// and gives 2, and 5 in the descending list gives 4, although 6 stands before it. Wanted angles
// outside the range end at the nearest limit, 9 at 4 and -7 at 0. In [0, 5, 2, 1] the distances
// from 4 are 4, 1, 2 and 3, so 5 is chosen. An empty list returns the wanted angle unchanged.
const ClosestAngleCase closestAngleCases[] = {
    {"AscendingTieToTheSmaller", "[0, 1, 2, 3, 4]", 2.5, 2},
    {"AscendingAbove", "[0, 1, 2, 3, 4]", 2.6, 3},
    {"AscendingBelowAll", "[0, 1, 2, 3, 4]", -7, 0},
    {"AscendingBeyondAll", "[0, 1, 2, 3, 4]", 9, 4},
    {"DescendingTieToTheSmaller", "[10, 8, 6, 4, 2, 0]", 5, 4},
    {"DescendingBetween", "[10, 8, 6, 4, 2, 0]", 5.5, 6},
    {"DescendingNearTheTop", "[10, 8, 6, 4, 2, 0]", 9.9, 10},
    {"DescendingLevel", "[10, 8, 6, 4, 2, 0]", 0.4, 0},
    {"DescendingBelowAll", "[10, 8, 6, 4, 2, 0]", -3, 0},
    {"UnorderedExact", "[0, 5, 2, 1]", 2, 2},
    {"UnorderedBetween", "[0, 5, 2, 1]", 4, 5},
    {"UnorderedBeyondAll", "[0, 5, 2, 1]", 20, 5},
    {"Single", "[5]", -20, 5},
    {"None", "[]", 3.5, 3.5},
};

// The label becomes part of the test name, so it has to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(RiggingDescriptions, ClosestAllowedAngle, ::testing::ValuesIn(closestAngleCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(RiggingDescriptions, NumberLimitsAndSharedDrawing)
{
    EXPECT_FALSE(frameWithId("F1").numberLimit("total"));
    // Limits are looked up by key; a key that is not listed, such as A, has no limit, which is
    // different from a limit of 0.
    const FrameDescription limited = frameWithId("F1", R"(, "limit": {"number": {"total": 16, "B": 8}})");
    EXPECT_EQ(limited.numberLimit("total"), 16);
    EXPECT_EQ(limited.numberLimit("B"), 8);
    EXPECT_FALSE(limited.numberLimit("A"));

    const SystemComponentGeometry original = geometry("\"weight\": 2");
    const SystemComponentGeometry copy = original;
    // Both hold the same drawing object, so copying a geometry does not duplicate the edges.
    EXPECT_EQ(copy.cabinet, original.cabinet);
    // A default geometry has no drawing, so cabinet has to be tested before it is used.
    EXPECT_FALSE(SystemComponentGeometry().cabinet);
}

} // namespace
