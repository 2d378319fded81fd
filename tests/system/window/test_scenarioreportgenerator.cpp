/*
 * Generates scenario reports as PDF and inspects them from outside with the poppler tools: text
 * page by page, document information, rendered pages and embedded pictures. The fixture installs a
 * modified set of speaker definitions and loads it before a project is opened, because add()
 * creates systems by the type ids defined there. A test then adds systems, runs the generator and
 * compares the page text with patterns or with values asked from the same system objects. Pictures
 * are judged by counting pixels of certain colours. One test looks at the text document before it
 * becomes a PDF, and two call the drawing functions directly.
 */
#include "pdfpictures.h"
#include "speakerlibraryfolder.h"
#include "system/model/loudspeakerfixture.h"
#include "system/model/scenariodbfixture.h"

#include "support/filesizelimit.h"
#include "system/views/riggingpicture.h"
#include "system/window/scenarioreportgenerator.h"

#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTextDocument>

namespace {

// The speaker definitions of the loudspeaker tests, with frame "Fzero" hidden from parts lists and a line array
// "nopins" on a copy of frame "F" without pin points, and a line array "long" of 40 boxes.
struct Definitions : LoudspeakerFixture
{
    // Takes the fixture's JSON document and returns a changed copy. QJson arrays and objects are
    // values, so an edited element has to be put back into its array and the array back into the
    // document; otherwise the edit is lost.
    static QJsonObject withHiddenFrame()
    {
        QJsonObject d = LoudspeakerFixture::document();
        QJsonArray frames = d.value("frames").toArray();
        // The size is read anew on each pass, so the appended copy is visited too. Its id
        // "Fnopins" matches neither branch, and the loop ends.
        for (int i = 0; i < frames.size(); ++i) {
            QJsonObject f = frames.at(i).toObject();
            if (f.value("component_id").toString() == "Fzero") {
                f.insert("is_hidden_in_parts_list", true);
                frames.replace(i, f);
            } else if (f.value("component_id").toString() == "F") {
                f.insert("component_id", "Fnopins");
                f.insert("name", "Frame without pins");
                f.insert("pin_points", QJsonArray {});
                frames.append(f);
            }
        }
        d.insert("frames", frames);
        QJsonArray systems = d.value("speaker_systems").toArray();
        // Iterates over the array still held by the document while the copies are appended to
        // "systems", so the loop does not run over its own additions.
        for (const QJsonValue &system : d.value("speaker_systems").toArray()) {
            if (system.toObject().value("speaker_system_id").toString() == "tie") {
                QJsonObject copy = system.toObject();
                copy.insert("speaker_system_id", "long");
                copy.insert("n_max_components", 48);
                // Forty default boxes plus the frame make the 41 components that the page-break
                // test relies on.
                copy.insert("n_default_components", 40);
                systems.append(copy);
            }
            if (system.toObject().value("speaker_system_id").toString() == "line") {
                QJsonObject copy = system.toObject();
                copy.insert("speaker_system_id", "nopins");
                copy.insert("frame_ids", QJsonArray {"Fnopins"});
                systems.append(copy);
            }
        }
        d.insert("speaker_systems", systems);
        return d;
    }
    // GoogleTest declares TestBody() pure virtual; the empty override makes the struct a complete
    // class outside a TEST_F.
    void TestBody() override {}
};

// Runs a poppler tool; its standard output, or a text that names the failure.
QString poppler(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    // Waits up to a minute. A tool that is not installed ends here as well, because
    // waitForFinished() returns false for a process that did not start. The returned text then
    // fails the caller's pattern and shows up in its message.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("%1 failed: %2").arg(tool, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

class ScenarioReportGeneratorTest : public ScenarioDbFixture
{
protected:
    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The definitions must be on disk before the model reads the folder, and a library without
        // rows would make every later add() fail, hence the check on the row count.
        ASSERT_TRUE(installSpeakerDefinition(path(QStringLiteral("library")), Definitions::withHiddenFrame()));
        library = std::make_unique<SpeakerLibraryModel>(QDir(path(QStringLiteral("library"))));
        ASSERT_GT(library->rowCount(), 0);
        openNewProject();
    }
    void TearDown() override
    {
        // Lets background tasks of the global thread pool finish first, so that none is still
        // running while the base class tears down.
        QThreadPool::globalInstance()->waitForDone();
        ScenarioDbFixture::TearDown();
    }

    // Returns null if the device is not a loudspeaker system, so tests that use the result assert
    // it first. An id is not a row: deviceObject() wants the row, which rowById() looks up.
    LoudspeakerSystemObject *add(const QString &type, const QString &name)
    {
        DevicesModel *devices = manager->devicesModel();
        const int id = devices->addSpeakerSystem(type, name);
        EXPECT_GE(id, 0) << type.toStdString();
        return qobject_cast<LoudspeakerSystemObject *>(devices->deviceObject(devices->rowById(id)));
    }

    // The report's text, one entry per page.
    QStringList pages(const QString &file) const
    {
        // With "-layout" the columns of a table stay side by side on one line, which hasRow()
        // needs. The lone "-" sends the text to standard output.
        QString text = poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
        QStringList result = text.split(QLatin1Char('\f'));
        // pdftotext ends each page with a form feed, so six pages split into seven pieces, the
        // last one blank.
        if (!result.isEmpty() && result.constLast().trimmed().isEmpty())
            result.removeLast();
        return result;
    }
    // Matches the cells in order with nothing but white space around and between them. {"Box",
    // "Speaker", "7"} finds "  Box   Speaker   7" but not a row ending in 17 or 70. The cells are
    // escaped, so "#" or "." stand for themselves. As \s also matches line breaks, a row broken
    // between two cells still counts.
    static bool hasRow(const QString &page, const QStringList &cells)
    {
        QStringList escaped;
        for (const QString &cell : cells)
            escaped << QRegularExpression::escape(cell);
        return page.contains(QRegularExpression(QStringLiteral("(^|\\n)\\s*") + escaped.join(QStringLiteral("\\s+"))
                                                + QStringLiteral("\\s*(\\n|$)")));
    }

    // Uses the same file name on each call, so a second report in one test replaces the first. The
    // path is returned even when generating failed; the failure is recorded by then.
    QString generate(ScenarioReportGenerator &generator)
    {
        const QString file = path(QStringLiteral("report.pdf"));
        EXPECT_TRUE(generator.generatePdf(file));
        return file;
    }
};

TEST_F(ScenarioReportGeneratorTest, TitlePageCountsProductsOverAllSystemsAndEachSystemHasItsPage)
{
    manager->scenario()->set(QStringLiteral("name"), QStringLiteral("Open Air"));
    manager->scenario()->set(QStringLiteral("description"), QStringLiteral("Summer stage"));
    add(QStringLiteral("line"), QStringLiteral("Left hang"));
    add(QStringLiteral("line"), QStringLiteral("Right hang"));
    add(QStringLiteral("ghost"), QStringLiteral("Ghost hang"));
    add(QStringLiteral("cluster"), QStringLiteral("Centre"));
    add(QStringLiteral("single"), QStringLiteral("Fill"));
    ScenarioReportGenerator generator(manager.get());
    const QString file = generate(generator);

    const QString info = poppler(QStringLiteral("pdfinfo"), {file});
    EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+ZENK QuorlinTests Report - Open Air\\n"))) << qPrintable(info);
    // A4 is 210 by 297 mm, which is 595.28 by 841.89 points. The pattern allows for rounding to
    // 842 as well as for printed decimals.
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)")))
        << qPrintable(info);
    // One title page plus one page for each of the five systems.
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+6\\n"))) << qPrintable(info);

    const QStringList text = pages(file);
    ASSERT_EQ(text.size(), 6) << qPrintable(text.join("\n=====\n"));
    const QString title = text.at(0);
    EXPECT_TRUE(title.contains("Open Air"));
    EXPECT_TRUE(title.contains("Summer stage"));
    EXPECT_TRUE(hasRow(title, {"Component Type", "Category", "Quantity"})) << qPrintable(title);
    // Two line arrays of three boxes, the cluster's box and sub, the single speaker's sub.
    EXPECT_TRUE(hasRow(title, {"Box", "Speaker", "7"})) << qPrintable(title);
    EXPECT_TRUE(hasRow(title, {"Sub", "Speaker", "2"})) << qPrintable(title);
    EXPECT_TRUE(hasRow(title, {"Ghost", "Speaker", "1"})) << qPrintable(title);
    // One frame for each of the two line arrays. "Fzero" is marked as hidden in parts lists, so it
    // must be missing from this table.
    EXPECT_TRUE(hasRow(title, {"Frame F", "Frame", "2"})) << qPrintable(title);
    EXPECT_FALSE(title.contains("Frame Fzero")) << qPrintable(title);

    // The pages follow the order in which the systems were added, shifted by the title page:
    // system 0 is on page 1, and "Ghost hang" is on page 3.
    const QStringList systems {"Left hang", "Right hang", "Ghost hang", "Centre", "Fill"};
    for (int i = 0; i < systems.size(); ++i)
        EXPECT_TRUE(text.at(i + 1).contains(systems.at(i))) << i << qPrintable(text.at(i + 1));
    // The hidden frame is listed where it hangs.
    EXPECT_TRUE(text.at(3).contains("Frame Fzero"));
}

TEST_F(ScenarioReportGeneratorTest, EachSystemCategoryHasItsTables)
{
    LoudspeakerSystemObject *line = add(QStringLiteral("line"), QStringLiteral("Left hang"));
    // The one frame this type offers has an empty list of pin points, so its page keeps the
    // "Pinpoint" row but shows "-" in it.
    add(QStringLiteral("nopins"), QStringLiteral("Stacked"));
    LoudspeakerSystemObject *cluster = add(QStringLiteral("cluster"), QStringLiteral("Centre"));
    add(QStringLiteral("single"), QStringLiteral("Fill"));
    ASSERT_TRUE(line);
    ASSERT_TRUE(cluster);
    // Component 0 of the line array is its frame, so component 1 is the first box. The cluster has
    // no frame, and its component 0 is already a box.
    line->component(1)->set(QStringLiteral("gain"), -2.5);
    // Rounds to zero: printed without a sign, not as a cut of "-0.0 dB".
    cluster->component(0)->set(QStringLiteral("gain"), -0.04);
    // The object counts pin points from zero, the report from one.
    const QString pinpoint = QString::number(line->pinpoint() + 1);
    ScenarioReportGenerator generator(manager.get());
    const QStringList text = pages(generate(generator));
    ASSERT_EQ(text.size(), 5) << qPrintable(text.join("\n=====\n"));

    const QString la = text.at(1);
    EXPECT_TRUE(hasRow(la, {"Manufacturer", "Maker"})) << qPrintable(la);
    EXPECT_TRUE(hasRow(la, {"System Type", "Line line"})) << qPrintable(la);
    EXPECT_TRUE(hasRow(la, {"Pinpoint", pinpoint})) << qPrintable(la);
    // The expected number is formatted with the default locale and two decimals, so the check
    // holds on machines with a decimal comma too.
    EXPECT_TRUE(hasRow(la, {"Weight", QLocale().toString(line->weightFromComponent(0), 'f', 2) + " kg"}))
        << qPrintable(la);
    // This is the gain of the system as a whole. It stays at 0.0 dB although one box was set to
    // -2.5 dB, which appears in that box's own row.
    EXPECT_TRUE(hasRow(la, {"Gain Setting", "0.0 dB"})) << qPrintable(la);
    EXPECT_TRUE(hasRow(la, {"#", "Component", "Category", "Mount Angle", "Filter", "Gain Setting"}))
        << qPrintable(la);
    // Component 0 is printed as row 1. A frame has neither filter nor gain, so both cells hold a
    // dash.
    EXPECT_TRUE(hasRow(la, {"1", "Frame F", "Frame", QLocale().toString(line->component(0)->mountAngle(), 'f', 1) + "°",
                            "-", "-"}))
        << qPrintable(la);
    EXPECT_TRUE(hasRow(la, {"2", "Box", "Speaker", QLocale().toString(line->component(1)->mountAngle(), 'f', 1) + "°",
                            "normal", "-2.5 dB"}))
        << qPrintable(la);
    // The blanks after the words matter: a property row has a gap between its label and its value.
    // For a line array the filter belongs to the component table instead.
    EXPECT_FALSE(la.contains("Filter Setting  ")) << "no filter property row";

    // Without a frame there is no pin point to name.
    EXPECT_TRUE(hasRow(text.at(2), {"Pinpoint", "-"})) << qPrintable(text.at(2));

    const QString clusterPage = text.at(3);
    EXPECT_TRUE(hasRow(clusterPage, {"Manufacturer", "-- unknown --"})) << qPrintable(clusterPage);
    EXPECT_FALSE(clusterPage.contains("Pinpoint"));
    EXPECT_TRUE(hasRow(clusterPage, {"#", "Component Type", "Filter Setting", "Gain"})) << qPrintable(clusterPage);
    // The gain of -0.04 set above must appear as "0.0 dB", not "-0.0 dB".
    EXPECT_TRUE(hasRow(clusterPage, {"1", "Box", "normal", "0.0 dB"})) << qPrintable(clusterPage);
    EXPECT_TRUE(hasRow(clusterPage, {"2", "Sub", "normal", "0.0 dB"})) << qPrintable(clusterPage);

    const QString single = text.at(4);
    // A single speaker shows its filter as a property row and has no component table.
    EXPECT_TRUE(hasRow(single, {"Filter Setting", "normal"})) << qPrintable(single);
    EXPECT_FALSE(single.contains("Component Type")) << qPrintable(single);
    EXPECT_FALSE(single.contains("Pinpoint"));
}

TEST_F(ScenarioReportGeneratorTest, WithoutSystemsOnePageHoldsTheHeaderRowOnly)
{
    ScenarioReportGenerator generator(manager.get());
    const QStringList text = pages(generate(generator));
    ASSERT_EQ(text.size(), 1) << qPrintable(text.join("\n=====\n"));
    const QString page = text.at(0);
    EXPECT_TRUE(page.contains("My System Setup"));
    EXPECT_TRUE(page.contains("Product List"));
    // Only the page number follows the header row.
    const QString afterHeader = page.mid(page.indexOf("Quantity") + 8).trimmed();
    // "Quantity" has eight letters, so the text is cut right behind the last header cell. If the
    // word were missing, indexOf() would give -1, the cut would start at 7 and the comparison
    // would fail.
    EXPECT_EQ(afterHeader, "1") << qPrintable(afterHeader);
}

// Every system starts a page of its own, also after one whose table runs over several pages.
TEST_F(ScenarioReportGeneratorTest, ManySystemsEachStartTheirOwnPage)
{
    QStringList names {QStringLiteral("Tower")};
    LoudspeakerSystemObject *tower = add(QStringLiteral("long"), names.constFirst());
    ASSERT_TRUE(tower);
    // The frame and forty boxes. The page count and the row numbers below build on this.
    ASSERT_EQ(tower->nComponents(), 41);
    const QStringList types {"line", "cluster", "single", "nopins", "line0", "subs", "ghost"};
    // Runs through the seven types three times and then takes the first three once more. With the
    // tower that makes 25 names, and the running number keeps them different.
    for (int i = 0; i < 24; ++i) {
        names << QStringLiteral("System %1 %2").arg(i + 1).arg(types.at(i % types.size()));
        ASSERT_TRUE(add(types.at(i % types.size()), names.constLast())) << qPrintable(names.constLast());
    }
    ScenarioReportGenerator generator(manager.get());
    const QStringList text = pages(generate(generator));
    // The title page, one page for each of the 25 systems and at least one more for the tower's
    // long table: 27 or more.
    ASSERT_GE(text.size(), names.size() + 2) << qPrintable(text.join("\n=====\n"));
    // The tower's table runs over several pages, every box in it, the header repeated on each.
    QString towerPages;
    // Gathers the pages from the first system page up to the one that names the second system;
    // these belong to the tower.
    for (int page = 1; page < text.size() && !text.at(page).contains(names.at(1)); ++page)
        towerPages += text.at(page);
    EXPECT_GT(towerPages.count(QStringLiteral("Component")), 1) << qPrintable(towerPages);
    // The frame is row 1, so box 1 is looked for in row 2 and box 40 in row 41.
    for (int box = 1; box <= 40; ++box)
        EXPECT_TRUE(
            towerPages.contains(QRegularExpression(QStringLiteral("(^|\\n)\\s*%1\\s+Box\\s+Speaker\\s").arg(box + 1))))
            << box << qPrintable(towerPages);
    int page = 1;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        // The search moves forward only, and the page is stepped past after each hit. The systems
        // must therefore come in the order they were added, and no two may share a page.
        while (page < text.size() && !text.at(page).contains(name))
            ++page;
        ASSERT_LT(page, text.size());
        for (const QString &other : names) {
            if (other != name) {
                // The closing \b keeps a name from matching as the mere beginning of a longer one,
                // as "line" would in "line0".
                EXPECT_FALSE(text.at(page).contains(QRegularExpression(QRegularExpression::escape(other) + "\\b")))
                    << qPrintable(other) << "\n"
                    << qPrintable(text.at(page));
            }
        }
        ++page;
    }
}

// Long names are printed whole, wrapped where they do not fit the page.
TEST_F(ScenarioReportGeneratorTest, LongNamesPrintWhole)
{
    // Ninety letters without a blank offer no place to break between words, so the text has to be
    // broken inside the word.
    const QString scenario = QStringLiteral("Festival ") + QString(90, QLatin1Char('S')) + QStringLiteral(" end");
    const QString system = QStringLiteral("Hang ") + QString(120, QLatin1Char('H'))
        + QStringLiteral(" left side of the main stage, above the pit, row 12");
    manager->scenario()->set(QStringLiteral("name"), scenario);
    add(QStringLiteral("line"), system);
    add(QStringLiteral("single"), system + QStringLiteral(" extra"));
    ScenarioReportGenerator generator(manager.get());
    const QString file = generate(generator);
    const QStringList text = pages(file);
    // The long headings may wrap but must not push a system onto an additional page.
    ASSERT_EQ(text.size(), 3) << qPrintable(text.join("\n=====\n"));
    // Wrapping can fall anywhere, even inside a word, so white space is removed from both sides
    // before comparing.
    const auto squeezed = [](QString t) { return t.remove(QRegularExpression("\\s")); };
    EXPECT_TRUE(squeezed(text.at(0)).contains(squeezed(scenario))) << qPrintable(text.at(0));
    EXPECT_TRUE(squeezed(text.at(1)).contains(squeezed(system))) << qPrintable(text.at(1));
    EXPECT_TRUE(squeezed(text.at(2)).contains(squeezed(system + " extra"))) << qPrintable(text.at(2));
    EXPECT_TRUE(hasRow(text.at(1), {"Manufacturer", "Maker"})) << qPrintable(text.at(1));
}

TEST_F(ScenarioReportGeneratorTest, MarkupCharactersPrintAsTyped)
{
    manager->scenario()->set(QStringLiteral("name"), QStringLiteral("Stage < 10 m & PA"));
    // Taken as markup, the tags would vanish from the page and "quiet" would be bold; they have to
    // be printed as characters.
    manager->scenario()->set(QStringLiteral("description"), QStringLiteral("Keep <b>quiet</b> & x > y"));
    add(QStringLiteral("single"), QStringLiteral("Fill <left> & co"));
    ScenarioReportGenerator generator(manager.get());
    const QString file = generate(generator);
    const QStringList text = pages(file);
    ASSERT_EQ(text.size(), 2);
    EXPECT_TRUE(text.at(0).contains("Stage < 10 m & PA")) << qPrintable(text.at(0));
    EXPECT_TRUE(text.at(0).contains("Keep <b>quiet</b> & x > y")) << qPrintable(text.at(0));
    EXPECT_TRUE(text.at(1).contains("Fill <left> & co")) << qPrintable(text.at(1));
    // The document title is plain text, so the escaping used for the page body must not show up
    // there.
    EXPECT_TRUE(poppler(QStringLiteral("pdfinfo"), {file}).contains("Report - Stage < 10 m & PA"));
}

// Runs of blanks that the user typed into a name or the description are printed, not run into one.
TEST_F(ScenarioReportGeneratorTest, RunsOfBlanksPrintAsTyped)
{
    manager->scenario()->set(QStringLiteral("name"), QStringLiteral("Hall   A"));
    manager->scenario()->set(QStringLiteral("description"), QStringLiteral("Stage  left\n    Truss  2"));
    add(QStringLiteral("single"), QStringLiteral("Fill   left  2"));
    ScenarioReportGenerator generator(manager.get());
    // Looks at the document itself, because pdftotext derives its blanks from positions on the
    // page and could not tell how many were typed.
    QTextDocument document;
    generator.buildDocument(&document);
    // toPlainText() turns no-break spaces into ordinary ones and line separators into newlines, so
    // the lines can be compared as typed.
    QStringList lines = document.toPlainText().split(QLatin1Char('\n'));
    // The system's heading line ends in its floating picture.
    for (QString &line : lines)
        line.remove(QChar::ObjectReplacementCharacter).remove(QRegularExpression(QStringLiteral("\\s+$")));
    // contains() compares whole list entries, so the four leading blanks of "    Truss  2" have to
    // be there as well.
    for (const char *typed : {"Hall   A", "Stage  left", "    Truss  2", "Fill   left  2"})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(typed))) << typed << "\n" << qPrintable(lines.join('\n'));
}

// The description is typed in a text box of several lines; the report keeps them apart.
TEST_F(ScenarioReportGeneratorTest, TheDescriptionKeepsItsLines)
{
    manager->scenario()->set(QStringLiteral("description"),
                             QStringLiteral("Hall A & B\nRigging <check>\n\nDoors 19:00"));
    ScenarioReportGenerator generator(manager.get());
    const QStringList text = pages(generate(generator));
    ASSERT_EQ(text.size(), 1);
    QStringList lines;
    for (const QString &line : text.at(0).split(QLatin1Char('\n')))
        lines << line.trimmed();
    // Finds the first line and then compares four in a row, so the empty line between the
    // paragraphs counts too. The lines were trimmed because the layout mode indents them.
    const int first = lines.indexOf("Hall A & B");
    ASSERT_GE(first, 0) << qPrintable(text.at(0));
    EXPECT_EQ(lines.mid(first, 4), QStringList({"Hall A & B", "Rigging <check>", "", "Doors 19:00"}))
        << qPrintable(text.at(0));
}

TEST_F(ScenarioReportGeneratorTest, AnUnwritablePathGivesFalseAWarningAndNoFile)
{
    // A regular file stands where the first path needs a folder, and the second path names a
    // folder that does not exist. Neither can be opened, even by a user whom file permissions do
    // not stop.
    QFile blocker(path(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    add(QStringLiteral("line"), QStringLiteral("Left hang"));
    for (const QString &file : {path(QStringLiteral("blocker/report.pdf")), path(QStringLiteral("missing/report.pdf"))}) {
        SCOPED_TRACE(file.toStdString());
        ScenarioReportGenerator generator(manager.get());
        LogCapture log;
        EXPECT_FALSE(generator.generatePdf(file));
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Failed to open"))) << qPrintable(log.texts().join("\n"));
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    // A folder of the chosen name stays a folder.
    const QString folder = path(QStringLiteral("folder.pdf"));
    // Opening must fail on an existing folder as well, and the folder must not be replaced by a
    // file.
    ASSERT_TRUE(QDir().mkpath(folder));
    ScenarioReportGenerator generator(manager.get());
    EXPECT_FALSE(generator.generatePdf(folder));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// A disk that fills while the report is written, down to its last bytes: the report is not written, and an earlier
// report of the name stays whole.
TEST_F(ScenarioReportGeneratorTest, AReportCutByAFullDiskIsAFailureAndKeepsTheEarlierOne)
{
    add(QStringLiteral("line"), QStringLiteral("Left hang"));
    ScenarioReportGenerator first(manager.get());
    const QString file = generate(first);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Kept in memory as the reference: its size sets the limits below, and its bytes must still be
    // in the file after both failed attempts.
    const QByteArray earlier = written.readAll();
    written.close();
    ASSERT_GT(earlier.size(), 1);
    // One byte short fails at the very end of writing, half the size fails in the middle. The
    // first limit counts on a second run giving a report no shorter than the first.
    for (const qint64 room : {qint64(earlier.size()) - 1, qint64(earlier.size()) / 2}) {
        SCOPED_TRACE(room);
        ScenarioReportGenerator generator(manager.get());
        // Starts as true, so the check below passes only if generatePdf() really returned false.
        bool generated = true;
        {
            // The inner block confines the size limit to the generating call; it is over before
            // the file is read and compared.
            const FileSizeLimit full {rlim_t(room)};
            ASSERT_TRUE(full.isActive());
            generated = generator.generatePdf(file);
        }
        EXPECT_FALSE(generated);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), earlier);
        written.close();
    }
}

TEST_F(ScenarioReportGeneratorTest, EachSystemsPictureFloatsInTheRightHalfOfItsPage)
{
    add(QStringLiteral("line"), QStringLiteral("Left hang"));
    add(QStringLiteral("cluster"), QStringLiteral("Centre"));
    ScenarioReportGenerator generator(manager.get());
    QVector<LoudspeakerSystemObject *> drawn;
    // Replaces the drawing with a plain red image of the requested size, which is easy to find on
    // the rendered page, and notes which systems were asked for.
    generator.setSystemDrawer([&](LoudspeakerSystemObject *system, const QSize &size) {
        drawn << system;
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    });
    const QString file = generate(generator);
    const std::vector<LoudspeakerSystemObject *> systems = manager->devicesModel()->speakerSystems();
    // Each system is drawn once and in the order of the model.
    EXPECT_EQ(drawn, QVector<LoudspeakerSystemObject *>(systems.begin(), systems.end()));
    const QString prefix = path(QStringLiteral("page"));
    poppler(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"), file,
                                         prefix});
    // With three pages the numbers have a single digit, so sorting by name is sorting by page.
    const QStringList rendered = QDir(path(QString())).entryList({QStringLiteral("page-*.png")}, QDir::Files,
                                                                 QDir::Name);
    ASSERT_EQ(rendered.size(), 3);
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        const QImage image(path(rendered.at(page)));
        ASSERT_FALSE(image.isNull());
        int left = 0, right = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The limits leave some room for colours that shift slightly in rendering. The
                // conditional picks the counter that is incremented.
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                    ++(x < image.width() / 2 ? left : right);
            }
        }
        // Applies to the title page as well as to the system pages. At 30 dpi a picture of 300 by
        // 600 becomes about 94 by 188 pixels; more than half of that area, 8836 pixels, must be
        // red on the right of a system page.
        EXPECT_EQ(left, 0);
        // About 300 by 600 pixels of 96 dpi at 30 dpi.
        if (page == 0)
            EXPECT_EQ(right, 0);
        else
            EXPECT_GT(right, 94 * 188 / 2);
    }
}

TEST_F(ScenarioReportGeneratorTest, CabinetsAreDrawnBlackOnWhite)
{
    LoudspeakerSystemObject *line = add(QStringLiteral("line"), QStringLiteral("Left hang"));
    LoudspeakerSystemObject *cluster = add(QStringLiteral("cluster"), QStringLiteral("Centre"));
    for (LoudspeakerSystemObject *system : {line, cluster}) {
        // Called without a generator or a report, as the function is static and needs just a
        // system and a size.
        const QImage image = ScenarioReportGenerator::drawCabinets(system, QSize(300, 600));
        ASSERT_EQ(image.size(), QSize(300, 600));
        int dark = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        }
        EXPECT_GT(dark, 100) << qPrintable(system->name());
        // The corner lies outside the drawing and shows the background.
        EXPECT_EQ(image.pixel(0, 0), QColor(Qt::white).rgb());
    }
    // Without a system the result is still an image of white pixels, not a null image.
    const QImage none = ScenarioReportGenerator::drawCabinets(nullptr, QSize(30, 60));
    EXPECT_EQ(none.pixel(15, 30), QColor(Qt::white).rgb());
}

// Pixels of the theme's orange, which only the rigging plot's pin mounting brings into a picture.
int orangePixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each comparison yields 0 or 1, so the sum is the number of matching pixels.
            n += c.red() > 200 && c.green() > 120 && c.green() < 210 && c.blue() < 130;
        }
    }
    return n;
}

// Rows of the picture more than a third of whose pixels are a light grey: the plot's horizontal grid lines.
int gridRows(const QImage &image)
{
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        int grey = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Low saturation rules out coloured pixels, and the limits on value rule out black
            // lines below and the white background above.
            grey += c.saturation() < 20 && c.value() > 120 && c.value() < 245;
        }
        // In a picture 300 pixels wide a row needs more than 100 grey pixels, so labels or the
        // edges of cabinets do not pass for a grid line.
        rows += grey > image.width() / 3;
    }
    return rows;
}

// Gives the part of the pixels that pass the test, from 0 to 1. An empty image would divide zero
// by zero, so the caller checks the size first.
double share(const QImage &image, const std::function<bool(QRgb)> &test)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += test(image.pixel(x, y));
    }
    return double(n) / double(image.width() * image.height());
}

struct PictureCase
{
    const char *type;
    RiggingPlot::Perspective perspective;
    bool mounting;
};

// "nopins" separates the two properties: it is seen from the side like "line", but without pin
// points there is no mounting to draw.
const PictureCase PictureCases[] = {
    {"line", RiggingPlot::Side, true},
    {"nopins", RiggingPlot::Side, false},
    {"cluster", RiggingPlot::Oblique, false},
    {"single", RiggingPlot::Oblique, false},
};

TEST_F(ScenarioReportGeneratorTest, RiggingPictureDrawsBlackOnWhiteFromTheSystemsPerspective)
{
    for (const PictureCase &c : PictureCases) {
        SCOPED_TRACE(c.type);
        LoudspeakerSystemObject *system = add(QLatin1String(c.type), QLatin1String(c.type));
        ASSERT_TRUE(system);
        EXPECT_EQ(RiggingPicture::perspectiveFor(system), c.perspective);
        const QImage image = RiggingPicture::draw(system, QSize(300, 600));
        ASSERT_EQ(image.size(), QSize(300, 600));
        // A white canvas under black cabinets and scales, not the screen's dark canvas.
        EXPECT_GT(share(image, [](QRgb p) { return qGray(p) > 250; }), 0.7);
        // Of 180000 pixels more than 126000 have to be nearly white and more than 360 nearly
        // black, which a blank picture would miss.
        EXPECT_GT(share(image, [](QRgb p) { return qGray(p) < 60; }), 0.002);
        // Seen from the side, a line array hangs from its frame's pin; the oblique view has neither pins nor grid.
        EXPECT_EQ(orangePixels(image) > 0, c.mounting) << orangePixels(image);
        // Compares two truth values, so the grid must be present in the side view and absent in
        // the oblique one.
        EXPECT_EQ(gridRows(image) > 0, c.perspective == RiggingPlot::Side) << gridRows(image);
    }
    const QImage none = RiggingPicture::draw(nullptr, QSize(30, 60));
    EXPECT_EQ(none.size(), QSize(30, 60));
    EXPECT_EQ(none.pixel(15, 30), QColor(Qt::white).rgb());
}

TEST_F(ScenarioReportGeneratorTest, ReportEmbedsEachSystemsRiggingPictureOnce)
{
    LoudspeakerSystemObject *line = add(QStringLiteral("line"), QStringLiteral("Left hang"));
    LoudspeakerSystemObject *single = add(QStringLiteral("single"), QStringLiteral("Fill"));
    ASSERT_TRUE(line && single);
    ScenarioReportGenerator generator(manager.get());
    const QString reportFile = generate(generator);
    const QVector<QImage> pictures = embeddedPictures(reportFile, path(QStringLiteral("pictures")));
    // Two systems, two pictures: a picture stored twice or left out changes the count.
    ASSERT_EQ(pictures.size(), 2);
    const QSize size(ScenarioReportGenerator::PictureWidth, ScenarioReportGenerator::PictureHeight);
    // Compares with a freshly drawn picture of the same size. The small tolerance, instead of
    // equality, leaves room for slight changes on the way through the PDF.
    EXPECT_LT(meanDifference(pictures.at(0), RiggingPicture::draw(line, size)), 2.0);
    EXPECT_LT(meanDifference(pictures.at(1), RiggingPicture::draw(single, size)), 2.0);
    // The orange of the pin mounting shows that the line array was drawn as a rigging plot.
    EXPECT_GT(orangePixels(pictures.at(0)), 0);
}

} // namespace
