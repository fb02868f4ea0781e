// Payload trees for the benchmark, the same on every run from the same sources:
//   small DIR COUNT SOURCE...   COUNT files of 100 B to 6 KiB in 200 folders
//   large FILE BYTES SOURCE...  one file of BYTES, the sources' content over and over
// A SOURCE folder stands for the files below it.
// Content is cut from the source files (real binaries and text), so it compresses
// as real payloads do: repeats lie far beyond deflate's 32 KiB window.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Files in name order; a folder stands for every file below it.
std::vector<fs::path> sourceFiles(char** first, char** last)
{
    std::vector<fs::path> files;
    for (char** source = first; source != last; ++source) {
        if (!fs::is_directory(*source)) {
            files.emplace_back(*source);
            continue;
        }
        std::vector<fs::path> below;
        for (const auto& entry : fs::recursive_directory_iterator(*source)) {
            if (entry.is_regular_file() && !entry.is_symlink())
                below.push_back(entry.path());
        }
        std::sort(below.begin(), below.end());
        files.insert(files.end(), below.begin(), below.end());
    }
    return files;
}

std::vector<char> readSources(char** first, char** last, size_t limit)
{
    std::vector<char> blob;
    for (const fs::path& path : sourceFiles(first, last)) {
        if (blob.size() >= limit)
            break;
        std::ifstream in(path, std::ios::binary);
        blob.insert(
            blob.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (blob.size() > limit)
        blob.resize(limit);
    return blob;
}

// A small fixed generator, so the tree is the same everywhere.
struct Lcg {
    uint64_t state = 0x2545F4914F6CDD1DULL;
    uint32_t next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t(state >> 33);
    }
};

bool writeAll(const fs::path& path, const char* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, std::streamsize(size));
    return bool(out);
}

int small(const fs::path& dir, long count, const std::vector<char>& blob)
{
    Lcg random;
    for (long i = 0; i < count; ++i) {
        const fs::path folder = dir / ("d" + std::to_string(i % 200));
        fs::create_directories(folder);
        // Mostly around 1-2 KiB, some larger, as source and resource files are.
        const size_t size
            = 100 + random.next() % 2000 + (random.next() % 4 == 0 ? random.next() % 4000 : 0);
        const size_t at = random.next() % (blob.size() - size);
        static const char* const suffixes[] = { ".txt", ".json", ".xml", ".dat", ".js", ".qml" };
        const fs::path file = folder / ("f" + std::to_string(i) + suffixes[i % 6]);
        if (!writeAll(file, blob.data() + at, size)) {
            std::perror(file.c_str());
            return 1;
        }
    }
    return 0;
}

int large(const fs::path& path, uint64_t bytes, const std::vector<char>& blob)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (uint64_t done = 0; done < bytes && out;) {
        const size_t chunk = size_t(std::min<uint64_t>(bytes - done, blob.size()));
        out.write(blob.data(), std::streamsize(chunk));
        done += chunk;
    }
    if (!out) {
        std::perror(path.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 5 || (std::strcmp(argv[1], "small") != 0 && std::strcmp(argv[1], "large") != 0)) {
        std::fprintf(
            stderr, "usage: %s small DIR COUNT SOURCE... | large FILE BYTES SOURCE...\n", argv[0]);
        return 2;
    }
    const bool isSmall = std::strcmp(argv[1], "small") == 0;
    const std::vector<char> blob = readSources(argv + 4, argv + argc, size_t(512) << 20);
    if (blob.size() < (size_t(1) << 20)) {
        std::fprintf(stderr, "need at least 1 MiB of source content\n");
        return 2;
    }
    if (isSmall)
        return small(argv[2], std::atol(argv[3]), blob);
    return large(argv[2], std::strtoull(argv[3], nullptr, 10), blob);
}
