// Runs the outside programs that the recogniser tests make and cross-check their images with, found on
// the PATH and started directly, never through a shell, so that data passes as it is.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A folder of its own under the temporary directory, removed with everything in it.
class TempFolder {
  public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    std::filesystem::path Path(const char* name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// The program's exit status, with its standard output written to `output` (and standard error thrown
// away); -1 when it could not be started or did not exit.
int RunProgram(const std::vector<std::string>& arguments, const std::filesystem::path& output);
