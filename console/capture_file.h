// A file that is either complete or plainly not: it is written under a
// temporary name (FILE.part) and renamed to FILE only by commit(). A run that
// ends before committing leaves FILE.part, whose name says it was cut short.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

namespace Quillet::Console {

class CaptureFile {
public:
    CaptureFile() = default;
    ~CaptureFile();
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    // Creates FILE.part; false with "cannot write FILE.part: reason".
    bool open(const std::string& path, std::string* error);
    // Appends bytes and pushes them to the file, so that a cut-short run
    // leaves what it had. False once a write has failed.
    bool write(const void* data, size_t length);
    // Closes FILE.part and renames it to FILE (replacing an older FILE).
    // False with the reason when a write failed or the rename did not work.
    bool commit(std::string* error);

    bool isOpen() const { return file_ != nullptr; }
    bool failed() const { return failed_; }
    const std::string& path() const { return path_; }
    std::string temporaryPath() const { return path_ + ".part"; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    bool failed_ = false;
    std::string failure_;
};

} // namespace Quillet::Console
