// kx-dissector-table: writes the dissector's frame header bytes and its
// table of message keys and payload layouts from the protocol library, so
// that the Lua dissector (kx.lua) cannot drift from what the module and the
// console speak.
//
//   kx-dissector-table                 print the table
//   kx-dissector-table --check FILE    status 0 when FILE holds this table
//   kx-dissector-table --update FILE   put this table into FILE
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "protocol/frame_format.h"
#include "protocol/message_catalogue.h"

using namespace Quillet;

namespace {

constexpr const char* kBegin = "-- BEGIN message catalogue";
constexpr const char* kEnd = "-- END message catalogue";

// The layout names the dissector's payload readers go by.
const char* shapeName(PayloadShape shape) {
    // clang-format off
    switch (shape) {
    case PayloadShape::None: return "none";
    case PayloadShape::SevenBitValue: return "value";
    case PayloadShape::Number: return "number";
    case PayloadShape::Text: return "text";
    case PayloadShape::TextAndNumber: return "text_number";
    case PayloadShape::PeerValues: return "peer";
    case PayloadShape::NumberedTitle: return "numbered_title";
    case PayloadShape::TrackList: return "track_list";
    case PayloadShape::ColourTable: return "colour_table";
    case PayloadShape::MeterLevels: return "meter_levels";
    case PayloadShape::MarkerList: return "marker_list";
    case PayloadShape::MarkerListWide: return "marker_list_wide";
    }
    // clang-format on
    return "?";
}

std::string table() {
    std::string out = std::string(kBegin) + ": written by kx-dissector-table from protocol/; do not edit\n";
    char line[160];
    // The header bytes after F0, as the module writes them and as it also
    // accepts them (the change byte has an alternative form).
    std::snprintf(line, sizeof line,
                  "local header_bytes = {\n"
                  "    manufacturer = 0x%02X,\n"
                  "    change = 0x%02X,\n"
                  "    change_alternative = 0x%02X,\n"
                  "    model_group = 0x%02X,\n"
                  "    model = 0x%02X,\n"
                  "}\n",
                  kManufacturerId, kChangeOutgoing, kChangeAlternative, kModelGroupId, kModelId);
    out += line;
    out += "local catalogue = {\n";
    for (const KeyEntry& entry : kKeyTable) {
        const unsigned code = (entry.key.category << 16) | (entry.key.subCategory << 8) | entry.key.command;
        std::snprintf(line, sizeof line, "    [0x%06X] = { name = \"%s\", shape = \"%s\"", code, entry.name,
                      shapeName(entry.shape));
        out += line;
        if (isControlMessage(entry.message))
            out += ", control = " + std::to_string(static_cast<int>(entry.control));
        out += " },\n";
    }
    out += "}\nlocal control_names = {\n";
    for (int j = 0; j < kControlCount; ++j)
        out += "    [" + std::to_string(j) + "] = \"" + controlName(static_cast<ControlIndex>(j)) + "\",\n";
    out += "}\n" + std::string(kEnd) + "\n";
    return out;
}

bool readFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    *text = buffer.str();
    return true;
}

// The table's place in the dissector: from its BEGIN line to the end of its
// END line.
bool findTable(const std::string& text, size_t* begin, size_t* end) {
    *begin = text.find(kBegin);
    const size_t endLine = text.find(kEnd, *begin == std::string::npos ? 0 : *begin);
    if (*begin == std::string::npos || endLine == std::string::npos)
        return false;
    const size_t newline = text.find('\n', endLine);
    *end = newline == std::string::npos ? text.size() : newline + 1;
    return true;
}

int usage() {
    std::fputs("usage: kx-dissector-table [--check FILE | --update FILE]\n"
               "Prints the Lua tables of frame header bytes, message keys and payload layouts\n"
               "for the KX dissector, checks that FILE holds them (status 1 when not), or puts\n"
               "them into FILE.\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 1) {
        std::fputs(table().c_str(), stdout);
        return 0;
    }
    if (argc != 3)
        return usage();
    const std::string mode = argv[1];
    const std::string path = argv[2];
    if (mode != "--check" && mode != "--update")
        return usage();
    std::string text;
    size_t begin = 0;
    size_t end = 0;
    if (!readFile(path, &text)) {
        std::fprintf(stderr, "kx-dissector-table: cannot read %s\n", path.c_str());
        return 2;
    }
    if (!findTable(text, &begin, &end)) {
        std::fprintf(stderr, "kx-dissector-table: %s has no \"%s\" ... \"%s\" block\n", path.c_str(), kBegin, kEnd);
        return 2;
    }
    const std::string wanted = table();
    if (mode == "--check") {
        if (text.compare(begin, end - begin, wanted) == 0)
            return 0;
        std::fprintf(stderr,
                     "kx-dissector-table: the message table in %s differs from the protocol library's catalogue;\n"
                     "run kx-dissector-table --update %s\n",
                     path.c_str(), path.c_str());
        return 1;
    }
    text.replace(begin, end - begin, wanted);
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::fprintf(stderr, "kx-dissector-table: cannot write %s\n", temporary.c_str());
            return 2;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "kx-dissector-table: cannot replace %s\n", path.c_str());
        return 2;
    }
    return 0;
}
