// Which effect lines are edits, which settle them.
#include "fuzz/host_calls/edit_watch.h"

namespace Quillet::FuzzChecks {
namespace {

// Searching backwards from position 0 can match only at the very start, so the rest of the line is
// not scanned.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace

void EditWatch::see(const std::string& line) {
    if (startsWith(line, "host: rename ") || startsWith(line, "host: colour ") ||
        startsWith(line, "host: add marker ") || startsWith(line, "host: move marker ")) {
        // One slot is enough: a rename followed by a marker move keeps only the move's line, and
        // one commit settles both.
        owedLine_ = line;
    } else if (line == "host: commit") {
        owedLine_.clear();
    }
}

tresult EditWatch::queryInterface(const uint8_t* interfaceId, void** object) {
    if (object == nullptr)
        return kInvalidArgument;
    // Success takes no reference, since addRef and release here count nothing.
    if (tuidEqual(interfaceId, FUnknown::iid.data()) || tuidEqual(interfaceId, IProjectNotification::iid.data())) {
        *object = static_cast<IProjectNotification*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

} // namespace Quillet::FuzzChecks
