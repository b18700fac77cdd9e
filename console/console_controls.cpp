// The tap and hold keys of each of the console's controls, and the lookups
// from a key or a name to its control.
#include "console/console_controls.h"

#include <cctype>

namespace Quillet::Console {

// Connects terminal keys and written text with controls through one table. The key lookup, the
// name lookup and the list of names all walk it from the top, so its order is also the order of
// the names shown. A control's tap and hold keys must differ from each other and from those of the
// other controls, because the first match wins.
const ControlKey kControlKeys[kControlCount] = {
    {ControlIndex::Record, 'r', 'R'},
    {ControlIndex::Start, 'p', 'P'},
    {ControlIndex::Stop, 's', 'S'},
    {ControlIndex::Cycle, 'c', 'C'},
    {ControlIndex::FastForward, 'f', 'F'},
    {ControlIndex::FastRewind, 'w', 'W'},
    {ControlIndex::RecordEnableAll, 'a', 'A'},
    {ControlIndex::LocatePreviousMarker, ',', '<'},
    {ControlIndex::LocateNextMarker, '.', '>'},
    {ControlIndex::ReturnToZero, 'z', 'Z'},
    {ControlIndex::LocateEnd, 'e', 'E'},
    {ControlIndex::RecordLock, 'l', 'L'},
    {ControlIndex::RecordLockOn, 'o', 'O'},
};

namespace {

bool equalsIgnoringCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    // Both texts must end together: "Rec" against "Record" stops with letters left over and does
    // not match.
    return i == a.size() && b[i] == '\0';
}

} // namespace

bool controlForKey(int key, ControlIndex* control, bool* hold) {
    for (const ControlKey& k : kControlKeys) {
        if (key == k.tapKey || key == k.holdKey) {
            *control = k.control;
            *hold = key == k.holdKey;
            return true;
        }
    }
    return false;
}

bool parseControl(const std::string& text, ControlIndex* control) {
    if (text.empty())
        return false;
    // Two digits at most keep std::stoi within range. "07" is control 7 and "12" the last one,
    // "13" is refused below, and "007" is looked up as a name.
    bool digits = text.size() <= 2;
    for (char c : text)
        digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (digits) {
        const int n = std::stoi(text);
        if (n >= kControlCount)
            return false;
        *control = static_cast<ControlIndex>(n);
        return true;
    }
    for (const ControlKey& k : kControlKeys) {
        if (equalsIgnoringCase(text, controlName(k.control))) {
            *control = k.control;
            return true;
        }
    }
    return false;
}

std::string controlNames() {
    std::string names;
    for (const ControlKey& k : kControlKeys) {
        if (!names.empty())
            names += ' ';
        names += controlName(k.control);
    }
    return names;
}

} // namespace Quillet::Console
