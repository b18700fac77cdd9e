// CaptureFile: writes under FILE.part and renames it to FILE on commit, so a
// capture cut short is never taken for a complete one.
#include "console/capture_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace Quillet::Console {

// Writes a capture through a stdio stream under a temporary name and gives it the final name at
// the end. The order is open, any number of writes, then commit; a failed write is remembered and
// makes later writes and the commit fail too. Destroying the object without a commit closes the
// stream but leaves the temporary file.
CaptureFile::~CaptureFile() {
    if (file_ != nullptr)
        std::fclose(file_);
}

bool CaptureFile::open(const std::string& path, std::string* error) {
    path_ = path;
    failed_ = false;
    const std::string temporary = temporaryPath();
    file_ = std::fopen(temporary.c_str(), "wb");
    if (file_ == nullptr) {
        *error = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool CaptureFile::write(const void* data, size_t length) {
    if (file_ == nullptr || failed_)
        return false;
    // Without the flush a full disk could go unnoticed until a later write, since fwrite may only
    // fill the buffer.
    if (std::fwrite(data, 1, length, file_) != length || std::fflush(file_) != 0) {
        failed_ = true;
        failure_ = std::strerror(errno);
        return false;
    }
    return true;
}

bool CaptureFile::commit(std::string* error) {
    if (file_ == nullptr) {
        *error = path_.empty() ? "no file open" : temporaryPath() + " is not open";
        return false;
    }
    const bool closed = std::fclose(file_) == 0;
    // fclose ends the stream even when it fails, so the destructor must not close it again.
    file_ = nullptr;
    if (failed_ || !closed) {
        *error = "writing " + temporaryPath() + " failed" + (failure_.empty() ? "" : ": " + failure_) +
                 "; it holds what was written before";
        return false;
    }
    std::error_code code;
    std::filesystem::rename(temporaryPath(), path_, code);
    if (code) {
        *error = "cannot rename " + temporaryPath() + " to " + path_ + ": " + code.message();
        return false;
    }
    return true;
}

} // namespace Quillet::Console
