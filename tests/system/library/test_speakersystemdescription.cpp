/*
 * Checks how system descriptions and file summaries are read from JSON, refused with a key and a
 * reason, and looked up through a library. The fixture fills the library with parts and systems;
 * each test then builds a description from JSON together with a pointer to that library. The
 * description keeps ids and resolves them through the pointer, so an id the library lacks gives an
 * empty result instead of an error. Expected failures are compared as text: configurationError()
 * runs a lambda and returns what was refused, and message() builds the wanted text from key and
 * reason.
 */
#include "speakerlibraryfixture.h"

#include "system/library/speakersystemdescription.h"
#include "system/library/woxdescription.h"

#include <QJsonDocument>

namespace {

using W = WoxArchiveWriter;

// A library holding the component "A" and the frame "F", and the systems "S1" (named "Sys") and "S2" (no name).
class SpeakerSystemTest : public SpeakerLibraryFixture
{
protected:
    void SetUp() override
    {
        // The archive is written before anything is added because the component and the frame are
        // both registered under its path, and the component's piston element names "w.spk", which
        // lies in that archive.
        W writer;
        writer.addCabinet();
        writer.addSpk(QStringLiteral("w.spk"), {W::constantChannel(1.0f)});
        const QString path = write(writer);
        library->addComponentsFromJson(
            QJsonArray {W::component("A", QJsonArray {W::pistonElement("w.spk", {"bypass"})}, {"normal"})}, path);
        library->addFramesFromJson(QJsonArray {W::frame("F")}, path);
        library->addSystemsFromJson(QJsonArray {system("S1", "Sys", R"({"system_category": 2, "component_ids": []})"),
                                                system("S2", "", R"({"system_category": 2, "component_ids": []})")});
    }

    // The members of json plus the three required texts.
    static QJsonObject system(const QString &id, const QString &name, const char *json)
    {
        // insert() replaces a member of the same key, so a name, id or manufacturer inside json is
        // overwritten here. Tests of missing or mistyped texts therefore have to parse their JSON
        // themselves, as RequiredTextsAreReadInOrder does.
        QJsonObject object = QJsonDocument::fromJson(json).object();
        object.insert("speaker_system_id", id);
        object.insert("name", name);
        object.insert("manufacturer", "Maker");
        return object;
    }
};

// One row of the table: the JSON of an element and either the error it must raise or the fields it
// must give. When error is set the test returns before it looks at the remaining fields, so those
// hold zeros and empty texts as fillers.
struct SystemCase
{
    const char *name;
    const char *json; // beside "name", "speaker_system_id" and "manufacturer"
    const char *error; // "key|reason", or empty when the element is read
    int category;
    int presetTypeId;
    // Both counts are expected only for category 0. Other categories leave them at 0 even when the
    // JSON gives them: ClusterIgnoresIds has n_max_components 3 and still expects 0.
    int nMax;
    int nDefault;
    // The ids as the JSON lists them, joined with commas, including ids the library does not hold:
    // "A,X" stays "A,X" here while allowedIds is "A".
    const char *componentIds;
    const char *frameIds;
    // The listed ids that the library knows as a component or as a frame, in the listed order and
    // with repeats kept: "A,B,A" gives "A,A" because "B" is unknown.
    const char *allowedIds;
    const char *allowedComponents; // the component ids of allowedComponents(), an empty description giving ""
    int nSetups;
};

class SpeakerSystemCases : public SpeakerSystemTest, public ::testing::WithParamInterface<SystemCase>
{
};

QString joined(const QStringList &list)
{
    return list.join(QLatin1Char(','));
}

TEST_P(SpeakerSystemCases, ReadsTheElementOrRefusesIt)
{
    const SystemCase &c = GetParam();
    const QJsonObject object = system("S", "Line", c.json);
    // The first character of an empty text is its terminator, so this is true exactly for rows
    // that expect a refusal.
    if (*c.error) {
        // Key and reason are the first two pieces, so neither may itself contain a '|'.
        const QStringList error = QString::fromLatin1(c.error).split(QLatin1Char('|'));
        // The constructor alone must raise the error; nothing is called on the temporary. An
        // element that is read without complaint would give an empty text and fail the comparison.
        EXPECT_EQ(configurationError([&] { SpeakerSystemDescription(object, library.get()); }),
                  message(error.at(0), error.at(1)));
        return;
    }
    const SpeakerSystemDescription s(object, library.get());
    EXPECT_EQ(s.name, QStringLiteral("Line"));
    EXPECT_EQ(s.speakerSystemId, QStringLiteral("S"));
    EXPECT_EQ(s.manufacturer, QStringLiteral("Maker"));
    EXPECT_EQ(s.library, library.get());
    EXPECT_EQ(s.systemCategory, c.category);
    EXPECT_EQ(s.presetTypeId, c.presetTypeId);
    EXPECT_EQ(s.nMaxComponents, c.nMax);
    EXPECT_EQ(s.nDefaultComponents, c.nDefault);
    EXPECT_EQ(joined(s.componentIds), QString::fromLatin1(c.componentIds));
    EXPECT_EQ(joined(s.frameIds), QString::fromLatin1(c.frameIds));
    EXPECT_EQ(joined(s.allowedComponentIds()), QString::fromLatin1(c.allowedIds));
    QStringList components;
    // Empty descriptions are appended as well, so a frame id shows up as an empty piece: the ids
    // "F,A" give ",A". Skipping them would hide that the list has one entry for each allowed id.
    for (const SpeakerComponentDescription &component : s.allowedComponents())
        components.append(component.componentId());
    EXPECT_EQ(joined(components), QString::fromLatin1(c.allowedComponents));
    EXPECT_EQ(s.clusterSetups.size(), c.nSetups);
}

// Category 0 needs frame_ids and component_ids, 1 needs setups, 2 needs component_ids, and 7 reads
// none of these, so wrongly typed members pass there. Counts that are absent or not integers fall
// back to 1 and a preset type to 0: 2.5 and "2" both read as 1. The category itself has no such
// fallback, so "0" as a text is refused. The limits are tested on both sides: a default of 6
// passes with a maximum of 6 but not of 4, and a maximum of 1000 passes.
const SystemCase systemCases[] = {
    {"LineArrayCountsDefaultToOne", R"({"system_category": 0, "frame_ids": ["F"], "component_ids": ["A"]})", "", 0, 0,
     1, 1, "A", "F", "A", "A", 0},
    {"DefaultAboveMaximumIsRefused",
     R"({"system_category": 0, "n_max_components": 4, "n_default_components": 6, "frame_ids": [], "component_ids": []})",
     "n_default_components|must be <= n_max_components", 0, 0, 0, 0, "", "", "", "", 0},
    {"DefaultEqualToMaximum",
     R"({"system_category": 0, "n_max_components": 6, "n_default_components": 6, "preset_type_id": 12,
         "frame_ids": ["F"], "component_ids": ["A", "X"]})",
     "", 0, 12, 6, 6, "A,X", "F", "A", "A", 0},
    // The designer writes a row and shows an editor line for every component of a new line array.
    {"CountBeyondAnyRigIsRefused",
     R"({"system_category": 0, "n_max_components": 2000000000, "n_default_components": 2000000000,
         "frame_ids": ["F"], "component_ids": ["A"]})",
     "n_max_components|must be <= 1000", 0, 0, 0, 0, "", "", "", "", 0},
    {"CountOfAThousand",
     R"({"system_category": 0, "n_max_components": 1000, "n_default_components": 3, "frame_ids": ["F"],
         "component_ids": ["A"]})",
     "", 0, 0, 1000, 3, "A", "F", "A", "A", 0},
    {"NonIntegralCountsReadAsOne",
     R"({"system_category": 0, "n_max_components": 2.5, "n_default_components": "2", "preset_type_id": 1.5,
         "frame_ids": [], "component_ids": []})",
     "", 0, 0, 1, 1, "", "", "", "", 0},
    {"LineArrayWithoutFrameIds", R"({"system_category": 0, "component_ids": ["A"]})",
     "frame_ids|Expected an array (1).", 0, 0, 0, 0, "", "", "", "", 0},
    {"LineArrayWithoutComponentIds", R"({"system_category": 0, "frame_ids": ["F"]})",
     "component_ids|Expected an array (1).", 0, 0, 0, 0, "", "", "", "", 0},
    {"ClusterIgnoresIds",
     R"({"system_category": 1, "component_ids": ["A"], "frame_ids": ["F"], "n_max_components": 3,
         "setups": [{"setup_id": "s", "name": "One", "elements": []}]})",
     "", 1, 0, 0, 0, "", "", "", "", 1},
    {"ClusterWithoutSetups", R"({"system_category": 1})", "setups|Expected an array (1).", 0, 0, 0, 0, "", "", "", "",
     0},
    {"ClusterSetupThatIsNoObject", R"({"system_category": 1, "setups": [3]})", "setups (Cluster)|is not a JSON object",
     0, 0, 0, 0, "", "", "", "", 0},
    {"RepeatedAllowedIdsStayRepeated", R"({"system_category": 2, "component_ids": ["A", "B", "A"]})", "", 2, 0, 0, 0,
     "A,B,A", "", "A,A", "A,A", 0},
    {"FrameIdIsAllowedWithAnEmptyComponent", R"({"system_category": 2, "component_ids": ["F", "A"]})", "", 2, 0, 0, 0,
     "F,A", "", "F,A", ",A", 0},
    {"IdsAreComparedCaseSensitively", R"({"system_category": 2, "component_ids": ["a", "f"]})", "", 2, 0, 0, 0, "a,f",
     "", "", "", 0},
    {"SingleSpeakerWithoutComponentIds", R"({"system_category": 2})", "component_ids|Expected an array (1).", 0, 0, 0,
     0, "", "", "", "", 0},
    {"UnknownCategoryReadsNothingMore",
     R"({"system_category": 7, "preset_type_id": 3, "component_ids": 5, "setups": 5, "frame_ids": ["F"]})", "", 7, 3, 0,
     0, "", "", "", "", 0},
    {"CategoryMustBeANumber", R"({"system_category": "0"})", "system_category|Expected an integer.", 0, 0, 0, 0, "", "",
     "", "", 0},
};

// The row's name becomes part of the test's name, so it must be unique in the table and consist of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Elements, SpeakerSystemCases, ::testing::ValuesIn(systemCases),
                         [](const ::testing::TestParamInfo<SystemCase> &info) { return info.param.name; });

// Each row lacks one text and also carries a later fault, so the key in the error shows which
// member was read first. In the last row the later fault is a category 0 without its arrays: the
// texts come before the members that depend on the category.
TEST_F(SpeakerSystemTest, RequiredTextsAreReadInOrder)
{
    const struct
    {
        const char *json;
        const char *key;
    } cases[] = {
        {R"({"speaker_system_id": 1, "manufacturer": 1, "system_category": 0})", "name"},
        {R"({"name": "N", "manufacturer": 1, "system_category": 0})", "speaker_system_id"},
        {R"({"name": "N", "speaker_system_id": "S", "system_category": 0})", "manufacturer"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(configurationError(
                      [&] { SpeakerSystemDescription(QJsonDocument::fromJson(c.json).object(), library.get()); }),
                  message(c.key, "Expected a string."))
            << c.json;
}

TEST_F(SpeakerSystemTest, ClusterSetupIsTheFirstWithTheIdOrTheDefault)
{
    // The id "s" occurs twice on purpose: both setups are kept by the element, and the lookup must
    // stop at the first one.
    const SpeakerSystemDescription cluster(system("C", "Cluster", R"({"system_category": 1, "setups": [
            {"setup_id": "s", "name": "first", "elements": []},
            {"setup_id": "t", "name": "other", "elements": []},
            {"setup_id": "s", "name": "second", "elements": []}]})"),
                                           library.get());
    const ClusterSetupDescription first = cluster.clusterSetup(QStringLiteral("s"));
    EXPECT_EQ(first.name, QStringLiteral("first"));
    EXPECT_EQ(first.library, library.get());
    EXPECT_EQ(cluster.clusterSetup(QStringLiteral("t")).name, QStringLiteral("other"));
    // A different case, an unknown id and an empty id all miss. A miss gives a default setup, and
    // its null library tells it apart from a setup that was found.
    for (const char *id : {"S", "u", ""}) {
        const ClusterSetupDescription none = cluster.clusterSetup(QString::fromLatin1(id));
        EXPECT_TRUE(none.setupId.isEmpty() && none.name.isEmpty() && none.elements.isEmpty()) << id;
        EXPECT_EQ(none.library, nullptr) << id;
    }
}

TEST_F(SpeakerSystemTest, LibraryStoresSystemsByIdAndTheLaterOneWins)
{
    // "S1" is already in the library from the fixture, so this call replaces one system and adds
    // another. Category 7 lets the replacement do without any arrays.
    library->addSystemsFromJson(QJsonArray {system("S0", "Zero", R"({"system_category": 2, "component_ids": ["A"]})"),
                                            system("S1", "Replaced", R"({"system_category": 7})")});
    // "S0" was added last and is listed first: the ids come in sorted order, not in the order of
    // insertion.
    EXPECT_EQ(library->systemIds(), QStringList({"S0", "S1", "S2"}));
    EXPECT_EQ(library->systemDescription(QStringLiteral("S1")).name, QStringLiteral("Replaced"));
    EXPECT_EQ(library->systemDescription(QStringLiteral("S1")).systemCategory, 7);
    EXPECT_EQ(library->systemDescription(QStringLiteral("S0")).geometryForId(QStringLiteral("A")).componentId,
              QStringLiteral("A"));
    // "F" is not among the component_ids of "S0" and is found all the same: geometryForId() is not
    // limited to the ids the system lists, and it answers for frames too.
    EXPECT_EQ(library->systemDescription(QStringLiteral("S0")).geometryForId(QStringLiteral("F")).componentId,
              QStringLiteral("F"));
    // Ids are compared with regard to case, so "s0" misses. The default description has a null
    // library, and the lookups below must cope with that by returning empty results.
    const SpeakerSystemDescription unknown = library->systemDescription(QStringLiteral("s0"));
    EXPECT_TRUE(unknown.speakerSystemId.isEmpty() && unknown.name.isEmpty());
    EXPECT_EQ(unknown.library, nullptr);
    EXPECT_TRUE(unknown.allowedComponents().isEmpty());
    EXPECT_TRUE(unknown.geometryForId(QStringLiteral("A")).componentId.isEmpty());
    // A faulty element stops the step; what came before it stays.
    EXPECT_EQ(configurationError([&] {
                  library->addSystemsFromJson(QJsonArray {system("S3", "", R"({"system_category": 7})"), 1});
              }),
              message("speaker_systems", "is not a JSON object"));
    EXPECT_EQ(configurationError([&] {
                  library->addSystemsFromJson(QJsonArray {QJsonObject {{"name", "x"}}});
              }),
              message("speaker_system_id", "Expected a string."));
    EXPECT_TRUE(library->systemIds().contains(QStringLiteral("S3")));
}

// Summaries: the library holds "S1" named "Sys" and "S2" without a name.
QJsonObject summaryJson(const char *members)
{
    // wox_id is set in every case, so a document without it has to be built by hand. The other two
    // members are filled in only where the case leaves them out.
    QJsonObject json = QJsonDocument::fromJson(members).object();
    json.insert("wox_id", "W");
    // contains() is also true for a member that is null, so {"version": null} reaches the reader
    // unchanged instead of getting the default.
    if (!json.contains("version"))
        json.insert("version", 4);
    if (!json.contains("vendor_id"))
        json.insert("vendor_id", 2);
    return json;
}

QJsonArray systemsNamed(const QStringList &ids)
{
    // The elements carry nothing but the id. A name shown for such a system must therefore come
    // from the library.
    QJsonArray systems;
    for (const QString &id : ids)
        systems.append(QJsonObject {{"speaker_system_id", id}});
    return systems;
}

// The summary's own name wins if it is a text that is not empty. Otherwise the first listed system
// decides: its name, "-- unknown --" if the library holds it without a name, or the wox id if the
// library does not hold it. With "S9" before "S1" the result is "W", not "Sys". Without systems it
// is the wox id as well.
TEST_F(SpeakerSystemTest, SummaryDisplayName)
{
    const struct
    {
        const char *members;
        QStringList systems;
        const char *shown;
    } cases[] = {
        {R"({"name": "File"})", {"S2"}, "File"},
        {R"({"name": 5})", {"S1", "S2"}, "Sys"},
        {"{}", {"S2", "S1"}, "-- unknown --"},
        {"{}", {"S9", "S1"}, "W"},
        {R"({"name": ""})", {}, "W"},
    };
    for (const auto &c : cases) {
        const WoxDescription summary(summaryJson(c.members), QJsonArray(), systemsNamed(c.systems), library.get());
        EXPECT_EQ(summary.displayName(), QString::fromLatin1(c.shown)) << c.members << " " << c.shown;
    }
}

TEST_F(SpeakerSystemTest, SummaryReadsItsMembersAndAnswersForItsOwnIdsOnly)
{
    const WoxDescription summary(summaryJson(R"({"name": "File", "vendor_id": -1, "version": 7})"),
                                 QJsonArray {QJsonObject {{"component_id", "B"}}, QJsonObject {{"component_id", "A"}}},
                                 systemsNamed({"S2"}), library.get());
    EXPECT_EQ(summary.woxId, QStringLiteral("W"));
    EXPECT_EQ(summary.version, 7);
    EXPECT_EQ(summary.vendorId, QelTypes::VendorId::NotSet);
    // The order of the file is kept, unlike the sorted ids the library itself returns.
    EXPECT_EQ(summary.componentIds, QStringList({"B", "A"}));
    EXPECT_EQ(summary.systemIds, QStringList {"S2"});
    // Building a summary does not mark it loaded.
    EXPECT_FALSE(summary.loaded);
    EXPECT_EQ(summary.componentForId(QStringLiteral("A")).componentId(), QStringLiteral("A"));
    // "B" is listed by the summary but missing from the library. An answer needs both: the id in
    // the summary's own list and an entry in the library.
    EXPECT_TRUE(summary.componentForId(QStringLiteral("B")).componentId().isEmpty());
    EXPECT_EQ(summary.systemForId(QStringLiteral("S2")).speakerSystemId, QStringLiteral("S2"));
    // Held by the library, but from another file.
    EXPECT_TRUE(summary.systemForId(QStringLiteral("S1")).speakerSystemId.isEmpty());
    EXPECT_TRUE(summary.systemForId(QStringLiteral("s2")).speakerSystemId.isEmpty());

    // A default summary has no library, so both calls at the end have to return empty values
    // without reaching for one.
    const WoxDescription none;
    EXPECT_EQ(none.version, -1);
    EXPECT_EQ(none.vendorId, QelTypes::VendorId::NotSet);
    EXPECT_FALSE(none.loaded);
    EXPECT_TRUE(none.woxId.isEmpty() && none.name.isEmpty() && none.componentIds.isEmpty() && none.systemIds.isEmpty());
    EXPECT_EQ(none.library, nullptr);
    EXPECT_TRUE(none.systemForId(QString()).speakerSystemId.isEmpty());
    EXPECT_EQ(none.displayName(), QString());
}

// Vendor ids are refused from 256 on, and the last row shows that 255 is still read. The row about
// wox_id builds its object directly because summaryJson() would add the member.
TEST_F(SpeakerSystemTest, SummaryRefusesItsRequiredMembers)
{
    const struct
    {
        QJsonObject json;
        QJsonArray components;
        QJsonArray systems;
        std::string error;
    } cases[] = {
        {summaryJson(R"({"vendor_id": 256})"), {}, {}, message("vendor_id", "Illegal Vendor ID")},
        {summaryJson(R"({"vendor_id": "1"})"), {}, {}, message("vendor_id", "Expected an integer.")},
        {summaryJson(R"({"version": null})"), {}, {}, message("version", "Expected an integer.")},
        {QJsonObject {{"version", 1}, {"vendor_id", 1}}, {}, {}, message("wox_id", "Expected a string.")},
        // An element that is no object reads as an empty one.
        {summaryJson("{}"), {5}, {}, message("component_id", "Expected a string.")},
        {summaryJson("{}"),
         {},
         {QJsonObject {{"speaker_system_id", 1}}},
         message("speaker_system_id", "Expected a string.")},
        {summaryJson(R"({"vendor_id": 255})"), {}, {}, std::string()},
    };
    // An empty expected text stands for a summary that is read without an error.
    for (const auto &c : cases)
        EXPECT_EQ(configurationError([&] { WoxDescription(c.json, c.components, c.systems, library.get()); }), c.error);
}

} // namespace
