// Identifiers from the kernel's random source, as version-4 GUIDs.
#include "platform/guid.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>

namespace Quillet::platform {

namespace {

// Fills out with random bytes; false when no source gives them all.
bool randomBytes(std::span<uint8_t> out) {
    const size_t size = out.size();
    size_t done = 0;
    while (done < size) {
        const ssize_t got = getrandom(out.data() + done, size - done, 0);
        if (got > 0) {
            done += static_cast<size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (done == size) {
        return true;
    }
    // Kernels without getrandom: the device gives the same bytes.
    const int device = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (device < 0) {
        return false;
    }
    done = 0;
    while (done < size) {
        const ssize_t got = read(device, out.data() + done, size - done);
        if (got > 0) {
            done += static_cast<size_t>(got);
        } else if (!(got < 0 && errno == EINTR)) {
            break;
        }
    }
    close(device);
    return done == size;
}

} // namespace

bool generateGuid(uint8_t out[16]) {
    uint8_t bytes[16];
    if (out == nullptr || !randomBytes(bytes)) {
        return false;
    }
    // GUID layout: Data3 is stored little-endian in bytes 6 and 7, so its
    // version nibble is the high nibble of byte 7. Byte 8 carries the
    // variant (binary 10xx).
    bytes[7] = static_cast<uint8_t>((bytes[7] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    std::memcpy(out, bytes, sizeof bytes);
    return true;
}

} // namespace Quillet::platform
