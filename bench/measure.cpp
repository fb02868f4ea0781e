// Runs a command and prints "<wall seconds> <peak RSS KiB> <exit status> <CPU seconds>"
// on one line, to the file named by --out or to standard output. Peak memory and CPU
// (user and system, all threads) cover the command and the children it waited for.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

int main(int argc, char* argv[])
{
    int first = 1;
    const char* outPath = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--out") == 0) {
        outPath = argv[2];
        first = 3;
    }
    if (first < argc && std::strcmp(argv[first], "--") == 0)
        ++first;
    if (first >= argc) {
        std::fprintf(stderr, "usage: %s [--out FILE] [--] command [arguments]\n", argv[0]);
        return 2;
    }

    timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[first], argv + first);
        std::perror(argv[first]);
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("wait4");
        return 2;
    }
    timespec end {};
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double wall
        = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

    FILE* out = outPath ? std::fopen(outPath, "w") : stdout;
    if (!out) {
        std::perror(outPath);
        return 2;
    }
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::fprintf(out, "%.6f %ld %d %.6f\n", wall, usage.ru_maxrss, code, cpu);
    if (out != stdout)
        std::fclose(out);
    return code;
}
