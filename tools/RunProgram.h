// Running the outside programs the tools and tests use (zint, zbarimg, our own tools): found on the PATH
// (or given by path) and started directly, never through a shell, so that texts from fixture files pass
// as they are and cannot change what runs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A folder of its own under the temporary directory, removed with everything in it.
class TempFolder {
  public:
    explicit TempFolder(const char* prefix = "vorlatix");
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    std::filesystem::path Path(const char* name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Runs arguments[0] with standard input from /dev/null and standard output and error written to the
// given files (an empty path throws that stream away). Answers the exit status, or -1 when the program
// could not be started or did not exit.
int RunProgram(const std::vector<std::string>& arguments, const std::filesystem::path& output = {},
               const std::filesystem::path& errors = {});
