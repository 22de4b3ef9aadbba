// Opening the files a demo names: regular files only. The open itself does not wait (a pipe
// without a writer would hold it), and what was opened is checked before it is read.
#include "base/files.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "base/error.h"

static struct {
    dev_t device;
    ino_t inode;
    const char *reason;             // none: nothing refused
} fileRefused;
static int fileClosed;              // bit fd: standard stream fd was closed at the start

void file_refuse(const struct stat *info, const char *reason) {
    fileRefused.device = info->st_dev;
    fileRefused.inode = info->st_ino;
    fileRefused.reason = reason;
}

FILE *file_openRegular(const char *path, const char **reason) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = strerror(errno);
        return nullptr;
    }
    struct stat info;
    const char *problem = nullptr;
    if (fstat(fd, &info) != 0) problem = strerror(errno);
    else if (S_ISDIR(info.st_mode)) problem = strerror(EISDIR);
    else if (!S_ISREG(info.st_mode)) problem = "not a regular file";
    else if (fileRefused.reason && info.st_dev == fileRefused.device && info.st_ino == fileRefused.inode)
        problem = fileRefused.reason;
    FILE *f = nullptr;
    if (!problem) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        f = fdopen(fd, "rb");
        if (!f) problem = strerror(errno);
    }
    if (problem) {
        *reason = problem;
        close(fd);
    }
    return f;
}

void file_guardStandard() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        fileClosed |= 1 << fd;
        // the lowest free number: fd itself, as the ones below it are open by now
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0) close(opened);
            dkernel_error("zelbar: standard stream %d is closed and /dev/null cannot stand in for it", fd);
        }
    }
}

int file_closedAtStart(int fd) {
    return fd >= 0 && fd <= 2 && (fileClosed >> fd & 1);
}
