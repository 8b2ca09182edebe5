// Runs fuzz entry points once over every file of the folders (or files) named
// on the command line, so that saved crash inputs stay fixed.
//
//   fuzz_replay TARGET PATH...           one target
//   fuzz_replay --all [--need] PATH...   every target; with --need, a missing
//                                        PATH skips the run (exit status 77)

#include "replay.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Differs from 0 for a finished run and 2 for wrong usage, so a caller can tell a skip apart.
constexpr int kSkipped = 77;

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty vector, so
// the targets then run with size 0.
std::vector<char> readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Folders are walked recursively and plain files taken as they are; any other path, a missing one
// included, adds nothing. A file reached through two arguments is listed twice.
std::vector<fs::path> inputsOf(const std::vector<fs::path> &args)
{
    std::vector<fs::path> files;
    for (const fs::path &arg : args) {
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            for (const auto &e : fs::recursive_directory_iterator(arg, ec)) {
                if (e.is_regular_file()) {
                    files.push_back(e.path());
                }
            }
        } else if (fs::is_regular_file(arg, ec)) {
            files.push_back(arg);
        }
    }
    return files;
}

int usage()
{
    std::fprintf(stderr, "usage: fuzz_replay TARGET PATH...\n       fuzz_replay --all [--need] PATH...\ntargets:");
    for (const FuzzTarget &t : FuzzTargets()) {
        std::fprintf(stderr, " %s", t.name);
    }
    std::fprintf(stderr, "\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        return usage();
    }
    // Points into the vector that FuzzTargets() returns by reference, so that vector must not
    // change during the run.
    std::vector<const FuzzTarget *> targets;
    int first = 2;
    bool need = false;
    if (std::strcmp(argv[1], "--all") == 0) {
        for (const FuzzTarget &t : FuzzTargets()) {
            targets.push_back(&t);
        }
        // The option counts only directly after --all; in "--all --need a b" the paths start at
        // argv[3], and anywhere later it would be taken as a path.
        if (argc > 2 && std::strcmp(argv[2], "--need") == 0) {
            need = true;
            first = 3;
        }
    } else {
        for (const FuzzTarget &t : FuzzTargets()) {
            if (std::strcmp(t.name, argv[1]) == 0) {
                targets.push_back(&t);
            }
        }
        if (targets.empty()) {
            std::fprintf(stderr, "fuzz_replay: no target named %s\n", argv[1]);
            return usage();
        }
    }

    std::vector<fs::path> args;
    for (int i = first; i < argc; ++i) {
        std::error_code ec;
        // Checked before any input runs, so one missing path skips the whole run even when the
        // others exist.
        if (need && !fs::exists(argv[i], ec)) {
            std::printf("skipped: %s is not there (the sample files beside the checkout)\n", argv[i]);
            return kSkipped;
        }
        args.emplace_back(argv[i]);
    }

    const std::vector<fs::path> files = inputsOf(args);
    // Each file is read once and handed to every chosen target. Their return values are ignored: a
    // failed check aborts the process, so the line printed at the end means that every call
    // returned.
    for (const fs::path &file : files) {
        const std::vector<char> data = readFile(file);
        for (const FuzzTarget *t : targets) {
            t->run(reinterpret_cast<const uint8_t *>(data.data()), data.size());
        }
    }
    // Counts files, not calls: 3 files through 2 targets make 6 calls but print 3 inputs.
    std::printf("replayed %zu inputs through %zu target(s)\n", files.size(), targets.size());
    return 0;
}
