#include "tools/toolprocess.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// How often a program whose standard error stays quiet is checked for its end.
constexpr int EndCheckInterval_ms = 50;

// Closes its descriptors when it goes.
struct Pipe
{
    int fds[2] = {-1, -1};
    ~Pipe()
    {
        for (int fd : fds) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    void closeEnd(int end)
    {
        if (fds[end] >= 0)
            ::close(fds[end]);
        fds[end] = -1;
    }
};

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

ToolProcess::Result ToolProcess::run(const QString &program, const QStringList &arguments,
                                     const QString &workingDirectory, int timeout_ms)
{
    Result result;
    Pipe errors;
    if (::pipe2(errors.fds, O_CLOEXEC) != 0) {
        result.error = errorText(errno);
        return result;
    }

    std::vector<QByteArray> encoded;
    encoded.reserve(size_t(arguments.size()) + 1);
    encoded.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        encoded.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(workingDirectory);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors.fds[1], 2);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    errors.closeEnd(1);
    if (spawned != 0) {
        result.error = errorText(spawned);
        return result;
    }
    result.started = true;

    // Standard error until the program closes it or the time is up.
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    bool ended = false;
    int status = 0;
    char buffer[4096];
    const auto keep = [&result, &buffer](ssize_t n) {
        // Read on to the end, so that the program is never blocked on a full pipe.
        const int room = MaxStandardError - result.standardError.size();
        if (room > 0)
            result.standardError.append(buffer, int(qMin<ssize_t>(n, room)));
    };
    for (;;) {
        const qint64 left = timeout_ms - clock.elapsed();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd readable {errors.fds[0], POLLIN, 0};
        // In slices: what the program started may hold its standard error open after the program has ended.
        const int ready = ::poll(&readable, 1, int(qMin<qint64>(left, EndCheckInterval_ms)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            continue;
        }
        const ssize_t n = ::read(errors.fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        keep(n);
    }
    if (ended) {
        // What the program wrote just before its end.
        pollfd readable {errors.fds[0], POLLIN, 0};
        while (clock.elapsed() < timeout_ms && ::poll(&readable, 1, 0) > 0) {
            const ssize_t n = ::read(errors.fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            keep(n);
        }
    }
    // A program that closed its standard error but runs on is waited for within the time as well.
    while (!timedOut && !ended) {
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid)
            break;
        if (reaped < 0 && errno != EINTR)
            break;
        if (clock.elapsed() >= timeout_ms)
            timedOut = true;
        else
            ::poll(nullptr, 0, 2);
    }
    if (timedOut) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    result.finished = !timedOut;
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else {
        result.crashed = true;
    }
    return result;
}
