#pragma once

#include "preset/qelexception.h"
#include "support/eventloop.h"
#include "support/woxarchivewriter.h"
#include "system/library/speakerlibrary.h"

#include <QDir>
#include <QFuture>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// A speaker library on a temporary root, with the archives a test writes next to it.
class SpeakerLibraryFixture : public ::testing::Test
{
protected:
    void TearDown() override
    {
        library.reset();
        // Builds still queued hold nothing of the library, but must not outlive the archives they read.
        QThreadPool::globalInstance()->waitForDone();
        TestSupport::drainDeferredDeletes();
    }

    QString pathOf(const QString &name) const { return QDir(dir.path()).absoluteFilePath(name); }

    QString write(const WoxArchiveWriter &writer, const QString &name = QStringLiteral("a.wox")) const
    {
        const QString path = pathOf(name);
        EXPECT_TRUE(writer.write(path)) << path.toStdString();
        return path;
    }

    // Runs the event loop until the future has finished; false after ten seconds.
    template<typename T> static bool waitFor(const QFuture<T> &future)
    {
        return TestSupport::waitUntil([&] { return future.isFinished(); }, TestSupport::WillHappenMs);
    }

    // The message of the ConfigurationError the call throws, empty when it throws none. Standard strings, so that
    // a failing comparison prints the texts.
    static std::string configurationError(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const ConfigurationError &e) {
            return e.what();
        }
        return std::string();
    }

    static std::string message(const QString &key, const QString &reason)
    {
        return ConfigurationError(key, reason).what();
    }

    QTemporaryDir dir;
    std::unique_ptr<SpeakerLibrary> library = std::make_unique<SpeakerLibrary>(QDir(dir.path()));
};

// A named pipe standing where an archive is expected: whoever opens it to read waits until release() opens and
// closes its other end, and then reads nothing. It holds a build on a worker thread for as long as a test needs.
class BlockingArchive
{
public:
    explicit BlockingArchive(const QString &path)
        : m_path(path)
    {
        m_valid = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    }
    // Lets a reader that is still waiting go, without waiting for one.
    ~BlockingArchive()
    {
        if (m_valid && !m_released) {
            const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    }
    BlockingArchive(const BlockingArchive &) = delete;
    BlockingArchive &operator=(const BlockingArchive &) = delete;

    bool isValid() const { return m_valid; }

    // Waits (at most ten seconds) until a reader has opened the pipe, then lets it read the end of the data. The
    // reader sits in a system call, so there is no event to wait for: the pipe is polled.
    bool release()
    {
        if (!m_valid || m_released)
            return m_released;
        const QByteArray name = QFile::encodeName(m_path);
        for (int attempt = 0; attempt < 10000 && !m_released; ++attempt) {
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                m_released = true;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return m_released;
    }

private:
    QString m_path;
    bool m_valid = false;
    bool m_released = false;
};
