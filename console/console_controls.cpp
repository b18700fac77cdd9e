// The label and the tap and hold keys of each of the console's controls, and
// the lookups from a key or a name to its control.
#include "console/console_controls.h"

#include <cctype>

namespace Quillet::Console {

const ControlKey kControlKeys[kControlCount] = {
    {ControlIndex::Record, "Rec", 'r', 'R'},
    {ControlIndex::Start, "Play", 'p', 'P'},
    {ControlIndex::Stop, "Stop", 's', 'S'},
    {ControlIndex::Cycle, "Cycle", 'c', 'C'},
    {ControlIndex::FastForward, "FFwd", 'f', 'F'},
    {ControlIndex::FastRewind, "FRew", 'w', 'W'},
    {ControlIndex::RecordEnableAll, "RecAll", 'a', 'A'},
    {ControlIndex::LocatePreviousMarker, "<Mark", ',', '<'},
    {ControlIndex::LocateNextMarker, "Mark>", '.', '>'},
    {ControlIndex::ReturnToZero, "Zero", 'z', 'Z'},
    {ControlIndex::LocateEnd, "End", 'e', 'E'},
    {ControlIndex::RecordLock, "Lock", 'l', 'L'},
    {ControlIndex::RecordLockOn, "LockOn", 'o', 'O'},
};

namespace {

bool equalsIgnoringCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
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
        if (equalsIgnoringCase(text, controlName(k.control)) || equalsIgnoringCase(text, k.label)) {
            *control = k.control;
            return true;
        }
    }
    return false;
}

} // namespace Quillet::Console
