// The host acting from inside one of the extension's own calls to it, as a
// modal dialog lets the user do: terminating the extension, dropping the
// host's last reference to it, or announcing the open project again while a
// rename, a colour, a marker, a commit, a command or a locate runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/extension/extension_fixture.h"

namespace Quillet::testing_support::extension_tests {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes trackEntry(uint8_t track, uint8_t colour, const std::string& name) {
    Bytes entry{track, colour, static_cast<uint8_t>(name.size())};
    entry.insert(entry.end(), name.begin(), name.end());
    return entry;
}

Bytes textPayload(const std::string& text) {
    Bytes payload{static_cast<uint8_t>(text.size())};
    payload.insert(payload.end(), text.begin(), text.end());
    return payload;
}

// Two track requests: track 1 renamed and coloured, track 2 renamed and
// coloured.
const Bytes kTwoTracks = rawFrame(0x01, 0x00, 0x00, join({{2}, trackEntry(0, 2, "Kick"), trackEntry(1, 1, "Snare")}));
const Bytes kTwoMarkers =
    join({rawFrame(0x04, 0x42, 0x21, textPayload("A")), rawFrame(0x04, 0x42, 0x21, textPayload("B"))});
const Bytes kStartThenStop = join({keyPressFrame(1), keyPressFrame(2)});
const Bytes kLocateThenStop = join({rawFrame(0x05, 0x40, 0x11, textPayload("0:01:02.500")), keyPressFrame(2)});

// The effect lines that edit the project or drive the transport.
bool isAction(const std::string& line) {
    for (const char* start : {"rename", "colour", "add marker", "move marker", "commit", "command", "locate"})
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

enum class Inside {
    Terminate,  // the extension is terminated
    ShutDown,   // terminated, and the host's last reference dropped
    Release,    // the host's last reference dropped without terminate
    Reannounce, // the open project announced again
};

struct InsideCase {
    const char* what;
    Bytes request;
    const char* during; // the effect line within which the host acts
    Inside action;
    // Every action line the request leads to when nothing stops it.
    std::vector<std::string> whole;
};

std::ostream& operator<<(std::ostream& out, const InsideCase& c) { return out << c.what; }

const std::vector<std::string> kTrackLines{"rename track 1 \"Kick\"", "colour track 1 #FFC8B800",
                                           "rename track 2 \"Snare\"", "colour track 2 #FFE87000", "commit"};
const std::vector<std::string> kMarkerLines{"add marker \"A\" at 12.000", "add marker \"B\" at 12.000", "commit"};
const std::vector<std::string> kKeyLines{"command \"Transport\" \"Start\"", "command \"Transport\" \"Stop\""};
const std::vector<std::string> kLocateLines{"locate time 62.500", "command \"Transport\" \"Stop\""};

class HostActsInside : public ExtensionTest, public ::testing::WithParamInterface<InsideCase> {
protected:
    // As startHost, but the extension's one reference is the test's, so
    // that the test can drop it as the host would at shut-down.
    void startHostHoldingTheExtension() {
        testing_support::setConsolePortVariable("0");
        host = std::make_unique<SimulatedHost>(defaultOptions());
        FUnknown* made = createExtensionInstance(nullptr);
        ASSERT_NE(made, nullptr);
        extension = static_cast<KX_Qel*>(static_cast<IPluginBase*>(made));
        ASSERT_EQ(extension->initialize(host->context()), kResultOk);
        ASSERT_EQ(host->addComponent(createServiceInstance(nullptr), "VComPlus Qel"), kResultOk);
        host->start();
        ASSERT_TRUE(testing_support::pumpUntil(pump, [] { return VComPlus_Qel::instance->listeningPort() > 0; }));
        port = static_cast<uint16_t>(VComPlus_Qel::instance->listeningPort());
        ASSERT_TRUE(testing_support::pumpUntil(pump, [&] { return extension->service != nullptr; }));
    }

    // The action lines since the last call, without the "host: " prefix.
    std::vector<std::string> actionLines() {
        std::vector<std::string> lines;
        for (const std::string& line : takeEffects())
            if (isAction(line.substr(6)))
                lines.push_back(line.substr(6));
        return lines;
    }
};

TEST_P(HostActsInside, TheCallReturnsSafelyAndNothingRunsOnWhatHasGone) {
    const InsideCase& c = GetParam();
    const bool dropsReference = c.action == Inside::ShutDown || c.action == Inside::Release;
    if (dropsReference)
        startHostHoldingTheExtension();
    else
        startHost();
    linkConsole();
    host->transport().locate(12.0);
    takeEffects();

    const std::string during = std::string("host: ") + c.during;
    bool acted = false;
    size_t notificationsAfterRelease = 0;
    host->effects().setSink([&](const std::string& line) {
        if (acted || line.rfind(during, 0) != 0)
            return;
        acted = true;
        switch (c.action) {
        case Inside::Terminate:
            extension->terminate();
            break;
        case Inside::ShutDown:
            extension->terminate();
            extension->release();
            break;
        case Inside::Release:
            extension->release();
            // Still inside the extension's call: it must still be there,
            // and so still registered.
            notificationsAfterRelease = host->registrations().projectNotifications;
            break;
        case Inside::Reannounce:
            extension->projectOpened(host->project());
            break;
        }
    });
    send(c.request);
    if (dropsReference) {
        // The extension goes once its call has returned: its receivers are
        // taken back then.
        EXPECT_TRUE(testing_support::pumpUntil(pump, [&] {
            return acted && host->registrations().projectNotifications == 0;
        })) << c.what;
        extension = nullptr;
    } else {
        EXPECT_TRUE(testing_support::pumpUntil(pump, [&] { return acted; })) << c.what;
        advance(200);
    }
    host->effects().setSink({});
    ASSERT_TRUE(acted) << c.what;

    const std::vector<std::string> lines = actionLines();
    const auto actedIn =
        std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(c.during, 0) == 0; });
    ASSERT_NE(actedIn, lines.end()) << c.what;
    switch (c.action) {
    case Inside::Terminate:
    case Inside::ShutDown: {
        // Nothing after the call in which the extension was terminated, but
        // the commit of the edits it had applied by then, made by its
        // terminate while the project was still bound.
        EXPECT_EQ(std::vector<std::string>(lines.begin(), actedIn + 1),
                  std::vector<std::string>(c.whole.begin(), c.whole.begin() + (actedIn - lines.begin()) + 1))
            << c.what;
        const bool edited = std::string(c.during) != "commit" && (c.whole == kTrackLines || c.whole == kMarkerLines);
        const std::vector<std::string> after(actedIn + 1, lines.end());
        EXPECT_EQ(after, edited ? std::vector<std::string>{"commit"} : std::vector<std::string>{}) << c.what;
        break;
    }
    case Inside::Release:
        EXPECT_EQ(notificationsAfterRelease, 1u) << c.what << ": the extension went within its own call";
        // What ran, ran once and in order.
        ASSERT_LE(lines.size(), c.whole.size()) << c.what;
        EXPECT_TRUE(std::equal(lines.begin(), lines.end(), c.whole.begin())) << c.what;
        break;
    case Inside::Reannounce:
        // The project is the same: the step goes on and commits its edits.
        EXPECT_EQ(lines, c.whole) << c.what;
        EXPECT_TRUE(extension->trackRequests().requests.empty());
        EXPECT_TRUE(extension->markerRequests().requests.empty());
        break;
    }

    shutDownHost();
    EXPECT_TRUE(host->leftovers().empty()) << c.what << ": " << host->leftovers().front();
}

INSTANTIATE_TEST_SUITE_P(
    Calls, HostActsInside,
    ::testing::Values(
        InsideCase{"terminate in a rename", kTwoTracks, "rename track 1", Inside::Terminate, kTrackLines},
        InsideCase{"terminate in a colour", kTwoTracks, "colour track 1", Inside::Terminate, kTrackLines},
        InsideCase{"terminate in a track commit", kTwoTracks, "commit", Inside::Terminate, kTrackLines},
        InsideCase{"terminate in an added marker", kTwoMarkers, "add marker", Inside::Terminate, kMarkerLines},
        InsideCase{"terminate in a command", kStartThenStop, "command", Inside::Terminate, kKeyLines},
        InsideCase{"terminate in a locate", kLocateThenStop, "locate time", Inside::Terminate, kLocateLines},
        InsideCase{"shut-down in a rename", kTwoTracks, "rename track 1", Inside::ShutDown, kTrackLines},
        InsideCase{"shut-down in an added marker", kTwoMarkers, "add marker", Inside::ShutDown, kMarkerLines},
        InsideCase{"shut-down in a command", kStartThenStop, "command", Inside::ShutDown, kKeyLines},
        InsideCase{"release in a rename", kTwoTracks, "rename track 1", Inside::Release, kTrackLines},
        InsideCase{"release in a marker commit", kTwoMarkers, "commit", Inside::Release, kMarkerLines},
        InsideCase{"release in a command", kStartThenStop, "command", Inside::Release, kKeyLines},
        InsideCase{"release in a locate", kLocateThenStop, "locate time", Inside::Release, kLocateLines},
        InsideCase{"same project in a rename", kTwoTracks, "rename track 1", Inside::Reannounce, kTrackLines},
        InsideCase{"same project in a colour", kTwoTracks, "colour track 1", Inside::Reannounce, kTrackLines},
        InsideCase{"same project in an added marker", kTwoMarkers, "add marker", Inside::Reannounce, kMarkerLines}));

} // namespace
} // namespace Quillet::testing_support::extension_tests
