#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "process/spawn.h"
#include "process/spawn_posix.h"

extern char** environ;

std::string RunningExecutable() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return std::string();
    }
    path.resize(static_cast<std::size_t>(length));
    return path;
}

namespace {

// The copy keeps nothing of the launching copy: no terminal, no inherited descriptors (a
// caller that reads our output through a pipe must not wait for the copy), default signals.
class DetachedStart {
  public:
    DetachedStart() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
        posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGXFSZ);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setflags(
            &attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~DetachedStart() {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }
    DetachedStart(const DetachedStart&) = delete;
    DetachedStart& operator=(const DetachedStart&) = delete;

    // 0 or the error number.
    int start(const std::string& program, bool searchPath, char* const* argv) {
        pid_t pid = -1;
        return searchPath
                   ? posix_spawnp(&pid, program.c_str(), &actions_, &attributes_, argv, environ)
                   : posix_spawn(&pid, program.c_str(), &actions_, &attributes_, argv, environ);
    }

  private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// What the started copy's side of a lean start needs, all of it made before the start: the
// copy shares this process's memory until it runs the program, so it allocates nothing.
struct LeanStart {
    const char* program;
    char* const* argv;
    sigset_t caught;
    int errorPipe;  // the copy writes why the start failed here; it closes when the program runs
};

[[noreturn]] void failLeanStart(const LeanStart& start) {
    const int error = errno;
    (void)!::write(start.errorPipe, &error, sizeof error);
    ::_exit(127);
}

// The same start as DetachedStart's, done by hand: the C library's walks every signal there is
// (two calls each, about 130, while the launch waits), where only the few this program catches,
// and the two it ignores, need their default back.
[[noreturn]] void runLeanStart(const LeanStart& start) {
    const int null = ::open("/dev/null", O_RDWR);
    if (::setsid() < 0 || null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 ||
        ::dup2(null, 2) < 0 ||
        ::syscall(SYS_close_range, 3U, ~0U, static_cast<unsigned>(CLOSE_RANGE_CLOEXEC)) != 0) {
        failLeanStart(start);
    }
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&start.caught, signal) == 1 || signal == SIGPIPE || signal == SIGXFSZ) {
            ::sigaction(signal, &byDefault, nullptr);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(start.program, start.argv, environ);
    failLeanStart(start);
}

pid_t leanStart(const LeanStart& start) {
    const pid_t pid = ::vfork();
    if (pid == 0) {
        runLeanStart(start);
    }
    return pid;
}

// 0, or the error number; -1 when this way of starting is not available here (an old kernel
// without close_range), so that the C library's is used instead. Every signal stays blocked
// from before the start until the copy has put back the default of those this program catches:
// no handler of ours ever runs in the copy.
int startLean(const std::string& program, char* const* argv) {
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        return errno;
    }
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t pid = leanStart({program.c_str(), argv, CaughtSignals(), errorPipe[1]});
    const int startError = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(errorPipe[1]);
    int error = 0;
    ssize_t told = 0;
    do {
        told = ::read(errorPipe[0], &error, sizeof error);
    } while (told < 0 && errno == EINTR);
    ::close(errorPipe[0]);
    if (pid < 0) {
        return startError;
    }
    if (told == static_cast<ssize_t>(sizeof error)) {
        ::waitpid(pid, nullptr, 0);  // the copy that could not run the program has ended
        return error == ENOSYS || error == EINVAL ? -1 : error;
    }
    return 0;
}

std::vector<char*> argumentPointers(std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (auto& text : argv) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

bool StartDetachedCopy(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        errno = EINVAL;
        return false;
    }
    std::string program = RunningExecutable();
    int error = -1;
    if (!program.empty()) {
        std::vector<std::string> arguments = argv;
        error = startLean(program, argumentPointers(arguments).data());
    }
    if (error == -1) {
        const bool searchPath = program.empty() && argv[0].find('/') == std::string::npos;
        error = StartDetachedProgram(program.empty() ? argv[0] : program, searchPath, argv);
    }
    if (error != 0) {
        errno = error;
        return false;
    }
    return true;
}

int StartDetachedProgram(const std::string& program, bool searchPath,
                         std::vector<std::string> argv) {
    const std::vector<char*> pointers = argumentPointers(argv);
    DetachedStart detached;
    return detached.start(program, searchPath, pointers.data());
}
