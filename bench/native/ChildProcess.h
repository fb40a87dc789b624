// Runs a command as a child process of a benchmark: its standard output kept or
// thrown away, its wall and CPU time measured; and the small helpers the benchmarks
// of whole processes share.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
    std::string output;      // standard output, when kept
    int status = 0;          // as wait4 gives it; exit code 127: the command did not start
    double wall = NAN;       // from fork to exit, milliseconds
    double cpu = NAN;        // user + system, milliseconds
    long peakKilobytes = 0;  // the child's peak resident size
};

// `keepOutput`: the child's standard output is collected; `keepErrors`: its
// standard error stays the benchmark's, otherwise it is thrown away.
inline ChildRun RunChild(const std::vector<std::string>& command, bool keepOutput, bool keepErrors = false) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) std::exit(2);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(keepOutput ? pipeEnds[1] : devNull, STDOUT_FILENO);
        if (!keepErrors) dup2(devNull, STDERR_FILENO);
        std::vector<char*> arguments;
        for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    ChildRun run;
    char buffer[256];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    rusage usage{};
    wait4(child, &run.status, 0, &usage);
    run.wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.cpu =
        (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.peakKilobytes = usage.ru_maxrss;
    return run;
}

inline bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// The size of a file in bytes; 0 when there is none.
inline long SizeOfFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

// Whether a program is found on the search path.
inline bool HaveProgram(const char* name) {
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? NAN : values[values.size() / 2];
}

}  // namespace bench
