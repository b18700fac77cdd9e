// The captures kx-console writes while it runs: the link's traffic as a pcap
// file (--pcap) and the frames it received as a SysEx dump (--syx), the
// frames back to back as MIDI tools keep them in .syx files. Both are
// written under a temporary name and renamed when the console ends.
#pragma once
#include <string>

#include "console/capture_file.h"
#include "console/console_link.h"
#include "console/pcap_writer.h"

namespace Quillet::Console {

class LinkCapture {
public:
    LinkCapture() = default;
    ~LinkCapture();
    LinkCapture(const LinkCapture&) = delete;
    LinkCapture& operator=(const LinkCapture&) = delete;

    // Each false with the reason when the file cannot be created.
    bool openPcap(const std::string& path, std::string* error);
    bool openSysEx(const std::string& path, std::string* error);
    // Starts capturing the link's traffic.
    void attach(ConsoleLink& link);
    // Stops capturing and puts the files into place; false with the reasons
    // of any that failed.
    bool finish(std::string* error);

private:
    void onWire(const WireEvent& event);
    void detach();

    ConsoleLink* link_ = nullptr;
    int observerId_ = 0;
    bool pcapOpen_ = false;
    PcapWriter pcap_;
    CaptureFile sysEx_;
    TcpEndpoint module_;
};

} // namespace Quillet::Console
