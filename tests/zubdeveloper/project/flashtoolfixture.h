#pragma once

// An application folder for the flash tool chain: a stand-in loader made by the real S-record tool, a layout file of
// one region over the whole flash, and a "flashrom" wrapper that hands its arguments to the real flash programmer
// with the FT2232H programmer swapped for the programmer's dummy on a chip file (an SST25VF040 of 512 KiB, the
// flash of 4 MBit).

#include "tools/toollocator.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

class FlashToolFolder
{
public:
    static constexpr int ChipMbit = 4;
    static constexpr int ChipSize = ChipMbit * 131072;

    FlashToolFolder()
    {
        if (!m_dir.isValid())
            return;
        const QString srecCat = QStandardPaths::findExecutable(QStringLiteral("srec_cat"));
        m_realFlashrom = QStandardPaths::findExecutable(QStringLiteral("flashrom"),
                                                        {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                                         QStringLiteral("/sbin"), QStringLiteral("/usr/local/sbin")});
        // 256 bytes from address 0x100 as Intel hex: 0x12 for the amplifiers' loader, 0x34 for the DOLK's.
        for (const auto &loader : {std::make_pair("zub_v1.0.ldr", "0x12"), std::make_pair("dolk_v1.0.ldr", "0x34")}) {
            QProcess tool;
            tool.start(srecCat, {QStringLiteral("-generate"), QStringLiteral("0x100"), QStringLiteral("0x200"),
                                 QStringLiteral("-constant"), QLatin1String(loader.second), QStringLiteral("-o"),
                                 path(QLatin1String(loader.first)), QStringLiteral("-intel")});
            if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
                return;
        }
        if (!write(QStringLiteral("zub-layout.txt"),
                   QByteArray("00000000:") + QByteArray::number(ChipSize - 1, 16).rightJustified(8, '0')
                       + " all\n"))
            return;
        if (!resetChip())
            return;
        const QByteArray wrapper = "#!/bin/bash\n"
                                   "args=()\n"
                                   "for a in \"$@\"; do\n"
                                   "  if [[ $a == ft2232_spi:* ]]; then\n"
                                   "    args+=(\"dummy:emulate=SST25VF040.REMS,image="
            + QFile::encodeName(chipPath())
            + "\" -c SST25VF040)\n"
              "  else\n"
              "    args+=(\"$a\")\n"
              "  fi\n"
              "done\n"
              "printf '%s\\n' \"$@\" > \""
            + QFile::encodeName(path(QStringLiteral("flashrom.args")))
            + "\"\n"
              "exec \""
            + QFile::encodeName(m_realFlashrom) + "\" \"${args[@]}\"\n";
        m_ready = !srecCat.isEmpty() && !m_realFlashrom.isEmpty() && installProgram(QStringLiteral("flashrom"), wrapper);
    }

    bool isReady() const { return m_ready; }
    QString folder() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString chipPath() const { return path(QStringLiteral("chip.bin")); }
    QString realFlashrom() const { return m_realFlashrom; }

    // Looks only into this folder and the system's folders for programs, and nowhere else for data files.
    ToolLocator locator() const
    {
        ToolLocator locator;
        locator.setApplicationFolder(folder());
        locator.setDataFolders({});
        return locator;
    }

    bool write(const QString &name, const QByteArray &content) const
    {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
    }
    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // An executable script of this folder under the name.
    bool installProgram(const QString &name, const QByteArray &script) const
    {
        return write(name, script)
            && QFile::setPermissions(path(name), QFile::permissions(path(name)) | QFileDevice::ExeOwner
                                                     | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    }
    // An erased chip.
    bool resetChip() const { return write(QStringLiteral("chip.bin"), QByteArray(ChipSize, '\xff')); }

private:
    QTemporaryDir m_dir;
    QString m_realFlashrom;
    bool m_ready = false;
};
