/*
 * Checks how presets are written to and read from files, both as a raw image and as C source that
 * defines the image as an array of words. Small inputs have their C text compared literally; whole
 * presets go through gcc where it is found, and the compiled program must give the image bytes
 * back. A preset that has no image makes the export throw, while a file that cannot be written
 * makes it return false with a warning. Either way the EarlierExport fixture checks that existing
 * files stay as they were.
 */
#include "presetlogic/applicationrepository.h"

#include "binary/shared/binaryconverter.h"
#include "binary/shared/binaryfileimportexport.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"

#include "support/eventloop.h"
#include "support/filesizelimit.h"
#include "support/logcapture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using ApplicationRepository::repository;

// Puts the low byte first on any machine, so 45 becomes 2d 00 00 00.
QByteArray wordsLe(std::initializer_list<quint32> words)
{
    QByteArray bytes;
    for (quint32 word : words) {
        for (int i = 0; i < 4; ++i)
            bytes.append(char((word >> (8 * i)) & 0xFF));
    }
    return bytes;
}

// An unreadable file gives the same empty result as an empty one, so comparisons need non-empty
// expected bytes to mean anything.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::unique_ptr<DevicePreset> preset(int presetTypeId = 6500)
{
    std::unique_ptr<DevicePreset> result(repository().createEmptyPreset(presetTypeId));
    result->setName(QStringLiteral("Exported"));
    result->setNOutputs(2);
    return result;
}

// With reverseBytes the bytes 2d 00 00 00 are shown as 0x0000002d, the value a little-endian
// machine reads from them; without it they stay in image order, 0x2d000000.
struct CSourceCase
{
    QByteArray image;
    bool reverseBytes;
    QByteArray text;
};

class BinaryFileImportExportCSource : public testing::TestWithParam<CSourceCase>
{
};

TEST_P(BinaryFileImportExportCSource, DefinesTheImageAsWordsFourToALine)
{
    const CSourceCase c = GetParam();
    EXPECT_EQ(BinaryFileImportExport::cSource(c.image, c.reverseBytes).toStdString(), c.text.toStdString());
}

const QByteArray Opening("unsigned int array[] = {\n");

// Five words put one on a second line, since a line breaks after the fourth. Six bytes leave a
// last group of two, 05 a6, shown with four digits as 0xa605 or 0x05a6 and counted as a whole
// word, so the length is 2. An empty image still defines an array, with length 0.
INSTANTIATE_TEST_SUITE_P(
    BinaryFileImportExport, BinaryFileImportExportCSource,
    testing::Values(
        CSourceCase {wordsLe({0, 45, 3, 0, 18}), true,
                     Opening
                         + "0x00000000 ,0x0000002d ,0x00000003 ,0x00000000 ,\n0x00000012 ,"
                           "}; \n\n unsigned long array_length = 0x00000005;\n\n #define ARRAY_LENGTH 0x00000005\n\n"},
        CSourceCase {wordsLe({0, 45, 3, 0, 18}), false,
                     Opening
                         + "0x00000000 ,0x2d000000 ,0x03000000 ,0x00000000 ,\n0x12000000 ,"
                           "}; \n\n unsigned long array_length = 0x00000005;\n\n #define ARRAY_LENGTH 0x00000005\n\n"},
        CSourceCase {QByteArray::fromHex("0102030405a6"), true,
                     Opening
                         + "0x04030201 ,0xa605 ,"
                           "}; \n\n unsigned long array_length = 0x00000002;\n\n #define ARRAY_LENGTH 0x00000002\n\n"},
        CSourceCase {QByteArray::fromHex("0102030405a6"), false,
                     Opening
                         + "0x01020304 ,0x05a6 ,"
                           "}; \n\n unsigned long array_length = 0x00000002;\n\n #define ARRAY_LENGTH 0x00000002\n\n"},
        CSourceCase {
            QByteArray(), true,
            Opening + "}; \n\n unsigned long array_length = 0x00000000;\n\n #define ARRAY_LENGTH 0x00000000\n\n"}));

TEST(BinaryFileImportExport, CountsWordsInAtLeastEightHexadecimalDigits)
{
    // 0x123 is 291 words, or 1164 bytes: a count of three digits must be padded to eight.
    const QByteArray text = BinaryFileImportExport::cSource(QByteArray(4 * 0x123, '\x7f'), true);
    EXPECT_TRUE(text.contains("array_length = 0x00000123;"));
    EXPECT_TRUE(text.contains("#define ARRAY_LENGTH 0x00000123\n\n"));
    // 291 / 4 gives 72 full lines; the last three words have no line break after them.
    EXPECT_EQ(text.count(" ,\n"), 0x123 / 4);
}

TEST(BinaryFileImportExport, WritesTheImageAndReadsItBack)
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preset.bin"));
    const BinaryFileImportExport files(&repository());
    const auto exported = preset();
    ASSERT_TRUE(files.exportToFile(exported.get(), path));
    // The file must hold exactly what the converter produces, with nothing added.
    EXPECT_EQ(readAll(path), repository().binaryConverter()->convertPresetToBinary(exported.get()));

    const std::unique_ptr<DevicePreset> imported = files.importFromFile(path);
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->presetTypeId(), 6500);
    EXPECT_EQ(imported->getName(), QStringLiteral("Exported"));
    EXPECT_EQ(imported->nOutputs(), 2);
    TestSupport::drainDeferredDeletes();
}

// Builds a program around the exported C file that writes the array's words in the machine's byte order.
QByteArray bytesFromCompiledSource(const QTemporaryDir &dir, const QString &source)
{
    const QString gcc = QStandardPaths::findExecutable(QStringLiteral("gcc"));
    if (gcc.isEmpty())
        return {};
    const QString main = dir.filePath(QStringLiteral("main.c"));
    const QString program = dir.filePath(QStringLiteral("dump"));
    const QString output = dir.filePath(QStringLiteral("dump.bin"));
    // The program includes the exported file, checks that the variable and the macro agree on the
    // length, and writes the words to the file named by its argument.
    writeAll(main,
             QByteArrayLiteral("#include <stdio.h>\n#include \"") + QFile::encodeName(source)
                 + QByteArrayLiteral("\"\n"
                                     "int main(int argc, char **argv)\n{\n"
                                     "    FILE *f = fopen(argv[1], \"wb\");\n"
                                     "    if (!f || argc < 2 || array_length != ARRAY_LENGTH)\n"
                                     "        return 1;\n"
                                     "    fwrite(array, sizeof array[0], ARRAY_LENGTH, f);\n"
                                     "    return fclose(f) != 0;\n}\n"));
    QProcess compiler;
    // Warnings count as errors, so the exported text must compile without any under -Wall.
    compiler.start(gcc, {QStringLiteral("-Wall"), QStringLiteral("-Werror"), QStringLiteral("-o"), program, main});
    // False from waitForFinished covers a timeout as well as a program that did not start.
    if (!compiler.waitForFinished(60000) || compiler.exitCode() != 0) {
        ADD_FAILURE() << compiler.readAllStandardError().toStdString();
        return {};
    }
    QProcess dump;
    dump.start(program, {output});
    if (!dump.waitForFinished(10000) || dump.exitCode() != 0) {
        ADD_FAILURE() << "the compiled program failed";
        return {};
    }
    return readAll(output);
}

TEST(BinaryFileImportExport, CSourceCompilesToTheImageBytes)
{
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        GTEST_SKIP() << "the check writes the words in the machine's order";
    if (QStandardPaths::findExecutable(QStringLiteral("gcc")).isEmpty())
        GTEST_SKIP() << "no gcc";
    const QTemporaryDir dir;
    const BinaryFileImportExport files(&repository());
    for (const int id : {6500, 6501}) {
        const auto exported = preset(id);
        const QByteArray image = repository().binaryConverter()->convertPresetToBinary(exported.get());
        const QString path = dir.filePath(QStringLiteral("preset-%1.bin.c").arg(id));
        ASSERT_TRUE(files.exportToCFile(exported.get(), path, true));
        // fwrite puts out whole four-byte words, so this comparison holds only for images whose
        // size is a multiple of four.
        EXPECT_EQ(bytesFromCompiledSource(dir, path), image) << id;

        // Without reversal each word shows its bytes in image order, so the machine's words come out reversed.
        ASSERT_TRUE(files.exportToCFile(exported.get(), path, false));
        QByteArray swapped = image;
        for (int i = 0; i + 4 <= swapped.size(); i += 4)
            std::reverse(swapped.begin() + i, swapped.begin() + i + 4);
        EXPECT_EQ(bytesFromCompiledSource(dir, path), swapped) << id;
    }
}

TEST(BinaryFileImportExport, ReportsAFileThatCannotBeWritten)
{
    const QTemporaryDir dir;
    // No directory of this name exists in the temporary one, so the file cannot be created.
    const QString path = dir.filePath(QStringLiteral("missing/preset.bin"));
    const BinaryFileImportExport files(&repository());
    const auto exported = preset();
    const LogCapture log;
    EXPECT_FALSE(files.exportToFile(exported.get(), path));
    EXPECT_FALSE(files.exportToCFile(exported.get(), path + QStringLiteral(".c"), true));
    EXPECT_EQ(log.count(QtWarningMsg), 2);
    EXPECT_TRUE(log.contains(QtWarningMsg, path));
    EXPECT_FALSE(QFile::exists(path));
}

// An image file and its C file written earlier, which a failed export must leave as they were.
class EarlierExport : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running on files that are not there.
        ASSERT_TRUE(writeAll(path, "earlier"));
        ASSERT_TRUE(writeAll(cPath, "earlier"));
    }
    void expectUntouched() const
    {
        EXPECT_EQ(readAll(path), QByteArray("earlier"));
        EXPECT_EQ(readAll(cPath), QByteArray("earlier"));
        // Counting the files catches a temporary file left behind by a failed write.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    }

    const QTemporaryDir dir;
    // Members are initialised in the order declared: path needs dir, and cPath needs path.
    const QString path = dir.filePath(QStringLiteral("preset.bin"));
    const QString cPath = path + QStringLiteral(".c");
    const BinaryFileImportExport files {&repository()};
};

TEST_F(EarlierExport, LeavesTheFileAsItWasWhenThePresetHasNoImage)
{
    const auto moduleFir = preset(2000);
    // Type 2000 has no image, so the conversion fails and the exception must arrive before the old
    // file is touched.
    EXPECT_THROW(files.exportToFile(moduleFir.get(), path), TreeImportFailure);
    EXPECT_THROW(files.exportToCFile(moduleFir.get(), cPath, true), TreeImportFailure);
    expectUntouched();
}

TEST_F(EarlierExport, WriteThatFailsPartWayLeavesTheOldFile)
{
    const auto exported = preset();
    {
        // Lets a file grow to 100 bytes only, so the write starts and then fails; the image and
        // its C text must both be longer than that. The block ends the limit before the files are
        // checked.
        const FileSizeLimit full(100);
        // Without a working limit the exports would succeed and the test would prove nothing.
        ASSERT_TRUE(full.isActive());
        const LogCapture log;
        EXPECT_FALSE(files.exportToFile(exported.get(), path));
        EXPECT_FALSE(files.exportToCFile(exported.get(), cPath, true));
    }
    expectUntouched();
}

TEST(BinaryFileImportExport, RefusesFilesWithoutAReadableImage)
{
    const QTemporaryDir dir;
    const BinaryFileImportExport files(&repository());
    const QString missing = dir.filePath(QStringLiteral("none.bin"));
    try {
        files.importFromFile(missing);
        ADD_FAILURE();
    } catch (const TreeImportFailure &failure) {
        EXPECT_TRUE(failure.message().startsWith(QStringLiteral("Cannot read ") + missing));
    }
    const QString empty = dir.filePath(QStringLiteral("empty.bin"));
    ASSERT_TRUE(writeAll(empty, QByteArray()));
    // This file opens, so it is the zero-length content that must be refused.
    EXPECT_THROW(files.importFromFile(empty), TreeImportFailure);
}

} // namespace
