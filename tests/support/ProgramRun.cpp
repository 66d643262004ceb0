/*
 * Runs a program in a forked child whose stdout and stderr go to two files in a temporary folder,
 * and reads those files back once the child is gone. With files instead of pipes the parent has
 * nothing to drain while it waits, so long output cannot block the child. The argument array is
 * built before the fork, which leaves only plain system calls to the child before exec.
 */
#include "support/ProgramRun.h"

#include "support/TempFolder.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace kd::test {

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const ProgramRunOptions& options) {
    const TempFolder folder("kd-program-output");
    const std::filesystem::path outFile = folder.path() / "out", errFile = folder.path() / "err";
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || err < 0) throw std::runtime_error("cannot make the files for " + program + "'s output");
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    const bool dropRoot = options.asUnprivilegedUser && ::geteuid() == 0;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        // The groups and the gid go first, since both calls need the root rights that setuid()
        // gives up. Status 126 tells a failed drop from 127, a failed exec.
        if (dropRoot && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
                         ::setuid(kUnprivilegedId) != 0))
            ::_exit(126);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(err);
    ProgramResult result;
    int status = 0;
    if (pid > 0 && !options.killOnceExists.empty()) {
        while (!std::filesystem::exists(options.killOnceExists) && ::waitpid(pid, &status, WNOHANG) == 0)
            ::usleep(2000);
        ::kill(pid, SIGKILL);
    }
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    // Both files must be read before returning, as the folder's destructor deletes them.
    result.out = readAll(outFile);
    result.err = readAll(errFile);
    return result;
}

} // namespace kd::test
