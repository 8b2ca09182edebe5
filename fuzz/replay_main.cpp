// Runs a fuzz entry point once over every file of the folders (or files)
// named on the command line, so that saved crash inputs stay fixed.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static int runOne(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::vector<char> buf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(buf.data()), buf.size());
    return 1;
}

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        const fs::path arg(argv[i]);
        if (fs::is_directory(arg, ec)) {
            for (const auto &e : fs::recursive_directory_iterator(arg, ec)) {
                if (e.is_regular_file()) {
                    count += runOne(e.path());
                }
            }
        } else if (fs::is_regular_file(arg, ec)) {
            count += runOne(arg);
        }
    }
    std::printf("replayed %d inputs\n", count);
    return 0;
}
