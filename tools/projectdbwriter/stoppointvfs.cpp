/*
 * Puts a layer between SQLite and the platform's file system: each function forwards to the
 * platform's, and those that are counted call operation() first, which may hold the process there
 * for good. SQLite sees a File wrapper for each open file, and the file methods step from it to
 * the platform's file behind it. install() has to come before the connections that are to be
 * watched, and arm() before the operations that are to be counted. The state is global, so all
 * connections share one count.
 */
#include "stoppointvfs.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The file system that was the default before install(); every forwarded call needs it set.
sqlite3_vfs *g_base = nullptr;
// Static because SQLite keeps the pointer after registration.
sqlite3_vfs g_vfs;
bool g_armed = false;
std::uint64_t g_count = 0;
std::uint64_t g_stopAt = 0;

// Called before the forwarded call: with a stop at 3, two operations have reached the platform and
// the third has not. The count is raised before it is compared, so the first operation is number 1
// and a stop at 0 matches none.
void operation()
{
    if (!g_armed)
        return;
    ++g_count;
    if (g_count != g_stopAt)
        return;
    std::fputs("stopped\n", stdout);
    // Output to a pipe is buffered, so without the flush the parent would wait for a line that
    // never leaves this process.
    std::fflush(stdout);
    // pause() returns after a signal handler has run; the loop keeps the process held even then.
    for (;;)
        pause();
}

// The platform's file follows this header in the same allocation.
struct File
{
    // Has to stay the first member: SQLite reads the method table through a plain sqlite3_file
    // pointer, and file() casts that pointer back.
    sqlite3_file base;
    // One File past this one is the first byte after the header, where install() reserves room for
    // the platform's file.
    sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

File *file(sqlite3_file *f)
{
    return reinterpret_cast<File *>(f);
}

int xClose(sqlite3_file *f)
{
    operation();
    // A platform file without methods has nothing to close; the operation is counted all the same.
    return file(f)->real()->pMethods ? file(f)->real()->pMethods->xClose(file(f)->real()) : SQLITE_OK;
}
// Not counted, like the other file methods that do not call operation(); only close, write,
// truncate and sync do.
int xRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
{
    return file(f)->real()->pMethods->xRead(file(f)->real(), buffer, amount, offset);
}
int xWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    operation();
    return file(f)->real()->pMethods->xWrite(file(f)->real(), buffer, amount, offset);
}
int xTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    operation();
    return file(f)->real()->pMethods->xTruncate(file(f)->real(), size);
}
int xSync(sqlite3_file *f, int flags)
{
    operation();
    return file(f)->real()->pMethods->xSync(file(f)->real(), flags);
}
int xFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return file(f)->real()->pMethods->xFileSize(file(f)->real(), size);
}
int xLock(sqlite3_file *f, int lock)
{
    return file(f)->real()->pMethods->xLock(file(f)->real(), lock);
}
int xUnlock(sqlite3_file *f, int lock)
{
    return file(f)->real()->pMethods->xUnlock(file(f)->real(), lock);
}
int xCheckReservedLock(sqlite3_file *f, int *out)
{
    return file(f)->real()->pMethods->xCheckReservedLock(file(f)->real(), out);
}
int xFileControl(sqlite3_file *f, int op, void *arg)
{
    return file(f)->real()->pMethods->xFileControl(file(f)->real(), op, arg);
}
int xSectorSize(sqlite3_file *f)
{
    return file(f)->real()->pMethods->xSectorSize(file(f)->real());
}
int xDeviceCharacteristics(sqlite3_file *f)
{
    return file(f)->real()->pMethods->xDeviceCharacteristics(file(f)->real());
}
int xShmMap(sqlite3_file *f, int page, int size, int extend, void volatile **out)
{
    return file(f)->real()->pMethods->xShmMap(file(f)->real(), page, size, extend, out);
}
int xShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return file(f)->real()->pMethods->xShmLock(file(f)->real(), offset, n, flags);
}
void xShmBarrier(sqlite3_file *f)
{
    file(f)->real()->pMethods->xShmBarrier(file(f)->real());
}
int xShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return file(f)->real()->pMethods->xShmUnmap(file(f)->real(), deleteFlag);
}
int xFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    return file(f)->real()->pMethods->xFetch(file(f)->real(), offset, amount, out);
}
int xUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *page)
{
    return file(f)->real()->pMethods->xUnfetch(file(f)->real(), offset, page);
}

// The entries go by position, so their order must be that of sqlite3_io_methods. Version 3 tells
// SQLite that the shared-memory and fetch methods are present, and the platform's table has to
// offer them too, as the forwarders call straight into it.
const sqlite3_io_methods g_methods = {3,           xClose,          xRead,       xWrite,        xTruncate,
                                      xSync,       xFileSize,       xLock,       xUnlock,       xCheckReservedLock,
                                      xFileControl, xSectorSize,    xDeviceCharacteristics, xShmMap, xShmLock,
                                      xShmBarrier, xShmUnmap,       xFetch,      xUnfetch};

int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    File *wrapped = file(f);
    // SQLite calls xClose only on a file that has methods, so they stay null until the platform's
    // open has succeeded.
    wrapped->base.pMethods = nullptr;
    const int result = g_base->xOpen(g_base, name, wrapped->real(), flags, outFlags);
    if (result == SQLITE_OK)
        wrapped->base.pMethods = &g_methods;
    return result;
}
// Counted because deletions matter to a crash: in SQLite's delete journal mode, removing the
// journal is what commits, so a stop here leaves the transaction to be rolled back.
int xDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    operation();
    return g_base->xDelete(g_base, name, syncDir);
}
int xAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return g_base->xAccess(g_base, name, flags, out);
}
int xFullPathname(sqlite3_vfs *, const char *name, int n, char *out)
{
    return g_base->xFullPathname(g_base, name, n, out);
}
void *xDlOpen(sqlite3_vfs *, const char *name)
{
    return g_base->xDlOpen(g_base, name);
}
void xDlError(sqlite3_vfs *, int n, char *out)
{
    g_base->xDlError(g_base, n, out);
}
void (*xDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return g_base->xDlSym(g_base, handle, symbol);
}
void xDlClose(sqlite3_vfs *, void *handle)
{
    g_base->xDlClose(g_base, handle);
}
int xRandomness(sqlite3_vfs *, int n, char *out)
{
    return g_base->xRandomness(g_base, n, out);
}
int xSleep(sqlite3_vfs *, int microseconds)
{
    return g_base->xSleep(g_base, microseconds);
}
int xCurrentTime(sqlite3_vfs *, double *out)
{
    return g_base->xCurrentTime(g_base, out);
}
int xGetLastError(sqlite3_vfs *, int n, char *out)
{
    return g_base->xGetLastError(g_base, n, out);
}
int xCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out)
{
    return g_base->xCurrentTimeInt64(g_base, out);
}

} // namespace

bool StopPointVfs::install()
{
    // Looked up before the registration below: afterwards the default is g_vfs itself, and the
    // calls would forward to themselves. For the same reason this should run once per process.
    g_base = sqlite3_vfs_find(nullptr);
    if (!g_base)
        return false;
    std::memset(&g_vfs, 0, sizeof g_vfs);
    // Version 2 includes xCurrentTimeInt64 but not the system-call functions of version 3, which
    // the memset leaves null.
    g_vfs.iVersion = 2;
    // SQLite allocates this many bytes per file, so it covers the header and the platform's file:
    // 8 and 120 bytes would make 128.
    g_vfs.szOsFile = int(sizeof(File)) + g_base->szOsFile;
    g_vfs.mxPathname = g_base->mxPathname;
    g_vfs.zName = "stoppoint";
    g_vfs.xOpen = xOpen;
    g_vfs.xDelete = xDelete;
    g_vfs.xAccess = xAccess;
    g_vfs.xFullPathname = xFullPathname;
    g_vfs.xDlOpen = xDlOpen;
    g_vfs.xDlError = xDlError;
    g_vfs.xDlSym = xDlSym;
    g_vfs.xDlClose = xDlClose;
    g_vfs.xRandomness = xRandomness;
    g_vfs.xSleep = xSleep;
    g_vfs.xCurrentTime = xCurrentTime;
    g_vfs.xGetLastError = xGetLastError;
    g_vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    // The 1 makes it the default, so connections that name no file system use it.
    return sqlite3_vfs_register(&g_vfs, 1) == SQLITE_OK;
}

// Restarts the count at zero, so earlier operations drop out of both the total and the stop
// position.
void StopPointVfs::arm(std::uint64_t stopAt)
{
    g_stopAt = stopAt;
    g_count = 0;
    g_armed = true;
}

// Closes count too, so a caller that wants the full total reads this after its connections are
// closed.
std::uint64_t StopPointVfs::count()
{
    return g_count;
}
