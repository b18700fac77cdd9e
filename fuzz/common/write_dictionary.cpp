// Writes the libFuzzer dictionary of the frame targets from the message
// catalogue: the frame header (with both change bytes), the end byte, every
// one of the keys alone and behind the header, and texts the console and the
// host exchange (times, marker names, numbers as the host writes them).
//
// Usage: kx_fuzz_dictionary <file>   (the file is replaced)
#include <cstdio>
#include <string>

#include "protocol/frame_format.h"
#include "protocol/message_catalogue.h"

namespace {

using namespace Quillet;

// Texts that travel in counted texts; each is also written with its count
// byte in front.
const char* const kTexts[] = {
    "0:00:01.000", "00:01:00", "12:00:00", "1:02",       "1:02:03:04", "-12,5",     "3.5",
    "0",           "Verse",    "Chorus",   "Stereo Out", "Audio 1",    "\xE9t\xE9",
};

std::string escaped(const std::string& bytes) {
    std::string out;
    char hex[5];
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string header(uint8_t change) {
    return std::string{static_cast<char>(kFrameStart), static_cast<char>(kManufacturerId), static_cast<char>(change),
                       static_cast<char>(kModelGroupId), static_cast<char>(kModelId)};
}

std::string entryName(const KeyEntry& entry) {
    std::string name = entry.name;
    if (entry.key.category == 0x02)
        name += "_" + std::to_string(static_cast<int>(entry.control));
    return name;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <dictionary file>\n", argv[0]);
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "w");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    auto line = [&](const std::string& name, const std::string& bytes) {
        std::fprintf(file, "%s=\"%s\"\n", name.c_str(), escaped(bytes).c_str());
    };
    std::fprintf(file, "# Console frame pieces, written by kx_fuzz_dictionary from the message catalogue.\n");
    line("header", header(kChangeOutgoing));
    line("header_alternative", header(kChangeAlternative));
    line("end", std::string(1, static_cast<char>(kFrameEnd)));
    for (const KeyEntry& entry : kKeyTable) {
        const std::string key{static_cast<char>(entry.key.category), static_cast<char>(entry.key.subCategory),
                              static_cast<char>(entry.key.command)};
        line("key_" + entryName(entry), key);
        line("frame_" + entryName(entry), header(kChangeOutgoing) + key);
    }
    int n = 0;
    for (const char* text : kTexts) {
        const std::string bytes = text;
        line("text_" + std::to_string(n), bytes);
        line("counted_" + std::to_string(n++), std::string(1, static_cast<char>(bytes.size())) + bytes);
    }
    const bool ok = std::ferror(file) == 0;
    if (std::fclose(file) != 0 || !ok) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
