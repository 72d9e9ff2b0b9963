/* Mavrel: the driver's loader, installed set-user-id root. It is linked statically against the
 * C library alone, so no other library's constructor runs before main and the dynamic loader
 * never reads the caller's environment. It drops that environment first, takes no arguments
 * and asks modprobe only for the module its own table names for this processor's vendor. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "installer/temperature_module.h"

static void say(const char* text) {
    ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
    (void)ignored;
}

int main(int argc, char** argv) {
    (void)argv;
    clearenv();
    /* A caller may start us with a standard descriptor closed; the next file opened would
     * take its place and receive what is written there. */
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) != fd) return 1;
    if (argc != 1) {
        say("usage: Mavrel\n");
        return 2;
    }
    /* modprobe is not set-user-id aware: make every id root, or run as the caller. */
    if (geteuid() == 0 && (setgid(0) != 0 || setuid(0) != 0)) return 1;

    static char cpuinfo[1 << 16];
    size_t length = 0;
    int fd = open("/proc/cpuinfo", O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        ssize_t n;
        while (length < sizeof cpuinfo &&
               (n = read(fd, cpuinfo + length, sizeof cpuinfo - length)) > 0)
            length += (size_t)n;
        close(fd);
    }
    const char* module = olvarin_temperature_module(cpuinfo, length);
    if (!module) {
        say("Mavrel: no temperature driver for this processor\n");
        return 1;
    }
    char* const args[] = {(char*)"/usr/sbin/modprobe", (char*)module, NULL};
    char* const env[] = {(char*)"PATH=/usr/sbin:/usr/bin:/sbin:/bin", NULL};
    execve(args[0], args, env);
    say("Mavrel: can't run /usr/sbin/modprobe\n");
    return 1;
}
