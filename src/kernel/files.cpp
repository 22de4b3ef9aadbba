// Opening the files a demo names: regular files only. The open itself does not wait (a pipe
// without a writer would hold it), and what was opened is checked before it is read.
#include "kernel/files.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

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
