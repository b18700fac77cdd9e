// LinkCapture: feeds the link's traffic into the pcap writer and the received
// frames into the .syx file, and completes both when the console ends.
#include "console/link_capture.h"

#include <chrono>

namespace Quillet::Console {

namespace {

// Turns the link's wire events into pcap records, stamped with system-clock microseconds, and
// writes its received frames to a plain dump. Files must be opened before attach, which hooks up
// just the outputs that are open. Events then flow through onWire or straight into the dump until
// finish unhooks both and completes the files. The hooks hold this object's address, so the link
// must outlive the attachment.
uint64_t wallClockUs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

} // namespace

LinkCapture::~LinkCapture() { detach(); }

bool LinkCapture::openPcap(const std::string& path, std::string* error) {
    pcapOpen_ = pcap_.open(path, error);
    return pcapOpen_;
}

bool LinkCapture::openSysEx(const std::string& path, std::string* error) { return sysEx_.open(path, error); }

void LinkCapture::attach(ConsoleLink& link) {
    // Attaching again must not leave hooks behind on the former link.
    detach();
    link_ = &link;
    for (int i = 0; i < 4; ++i)
        module_.address[i] = link.options().address[i];
    module_.port = link.options().port;
    if (pcapOpen_)
        link.setWireTap([this](const WireEvent& event) { onWire(event); });
    if (sysEx_.isOpen()) {
        observerId_ = link.addObserver([this](const LinkEvent& event) {
            // Notes and sent frames stay out of the dump.
            if (event.kind == LinkEventKind::FrameReceived)
                sysEx_.write(event.frame, event.length);
        });
    }
}

void LinkCapture::detach() {
    // Makes a repeated call harmless, as when the destructor follows finish.
    if (link_ == nullptr)
        return;
    link_->setWireTap({});
    if (observerId_ != 0)
        link_->removeObserver(observerId_);
    observerId_ = 0;
    link_ = nullptr;
}

void LinkCapture::onWire(const WireEvent& event) {
    const uint64_t t = wallClockUs();
    switch (event.kind) {
    case WireEventKind::Connected: {
        // The console's endpoint is taken anew from each Connected event; the module's stays as
        // attach set it.
        TcpEndpoint console;
        for (int i = 0; i < 4; ++i)
            console.address[i] = event.localAddress[i];
        console.port = event.localPort;
        pcap_.opened(console, module_, t);
        break;
    }
    case WireEventKind::Sent:
        // True marks bytes going from the console to the module.
        pcap_.data(true, event.data, event.length, t);
        break;
    case WireEventKind::Received:
        pcap_.data(false, event.data, event.length, t);
        break;
    case WireEventKind::SendingEnded:
        pcap_.consoleFinished(t);
        break;
    case WireEventKind::ClosedByConsole:
        pcap_.closed(TcpClose::ByConsole, t);
        break;
    case WireEventKind::ClosedByModule:
        pcap_.closed(TcpClose::ByModule, t);
        break;
    case WireEventKind::Reset:
        pcap_.closed(TcpClose::Reset, t);
        break;
    }
}

bool LinkCapture::finish(std::string* error) {
    // Unhooked first, so no event reaches a file that is being completed.
    detach();
    bool ok = true;
    std::string why;
    // A failure here does not keep the dump from being committed; if both fail, the reasons are
    // joined as "first; second".
    if (pcapOpen_ && !pcap_.finish(wallClockUs(), &why)) {
        ok = false;
        *error = why;
    }
    pcapOpen_ = false;
    if (sysEx_.isOpen() && !sysEx_.commit(&why)) {
        *error += (ok ? "" : "; ") + why;
        ok = false;
    }
    return ok;
}

} // namespace Quillet::Console
