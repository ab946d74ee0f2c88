// The peak resident memory of loading scans whose headers claim far more pixels than their few bytes can
// hold, each read as the server reads a scan (a document form's LoadImageFile) in a process of its own,
// so that one file's peak does not hide another's. Run without arguments it writes the files, runs
// itself once for each, and prints each peak and what the load answered.
#include "imaging/FeStartup.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "forms/CAcfDocForm.h"
#include "forms/CAcfRefForm.h"
#include "tests/forms/ScanFileBytes.h"

extern char** environ;

namespace {

struct Hostile {
    const char* name;
    scanbytes::Bytes bytes;
};

int LoadOne(const char* path) {
    // Loading the scan needs no reference lines: registration comes after.
    CAcfRefInfo reference("hostile", AcfLineSet{});
    CAcfDocForm form(reference);
    const bool loaded = form.LoadImageFile(path) != FALSE;
    std::printf("%s", loaded ? "read whole" : ("refused: " + form.LoadFailure().reason).c_str());
    return 0;
}

}  // namespace

// What reading one of these files may hold at its peak, the program and its libraries included.
constexpr double kMostMiB = 64.0;

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "load") {
        return LoadOne(argv[2]);
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vorlatix-hostile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::vector<Hostile> files = {
        {"1-bit BMP header claiming 46000 x 46000", scanbytes::Bmp(46000, 46000, 0)},
        {"8-bit BMP claiming 16000 x 16000", scanbytes::Bmp8(16000, 16000, 0)},
        {"Group 4 TIFF claiming 46000 x 46000", scanbytes::Tiff(46000, 46000, 80, 80, COMPRESSION_CCITTFAX4)},
    };
    int status = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::filesystem::path path = folder / ("hostile-" + std::to_string(i));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(files[i].bytes.data()),
                   static_cast<std::streamsize>(files[i].bytes.size()));
        std::fflush(stdout);
        std::printf("%s (%zu bytes): ", files[i].name, files[i].bytes.size());
        std::fflush(stdout);
        std::string load = "load";
        std::string file = path.string();
        char* const args[] = {argv[0], load.data(), file.data(), nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args, environ) != 0) {
            std::fprintf(stderr, "cannot run %s\n", argv[0]);
            return 1;
        }
        int childStatus = 0;
        rusage usage{};
        if (wait4(child, &childStatus, 0, &usage) != child || !WIFEXITED(childStatus) ||
            WEXITSTATUS(childStatus) != 0) {
            status = 1;
        }
        const double peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
        std::printf("; peak resident memory %.1f MiB\n", peakMiB);
        if (peakMiB > kMostMiB) {
            std::printf("  more than the %.0f MiB such a file may make the reader hold\n", kMostMiB);
            status = 1;
        }
    }
    std::filesystem::remove_all(folder);
    return status;
}
