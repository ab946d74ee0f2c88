#include "server/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace {

int g_signalled = -1;

// Nothing here but write, which a signal handler may call. The pipe is never read, so once written it
// stays readable; a full pipe (many signals) says the same, and the write's failure is of no account.
void MarkSignalled(int) {
    const int savedErrno = errno;
    const char mark = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalled, &mark, 1);
    errno = savedErrno;
}

}  // namespace

int TerminationSignals::Install() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return -1;
    }
    g_signalled = ends[1];
    struct sigaction action {};
    action.sa_handler = MarkSignalled;
    sigemptyset(&action.sa_mask);
    // The pipe wakes the waits; other calls in progress go on as if nothing came.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
    return ends[0];
}
