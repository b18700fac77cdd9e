// The interactive console's keys and prompts, and the screen they produce,
// without a terminal: keys go to ConsoleUi, the screen is rendered into a
// buffer of 80x24 cells.
#include <gtest/gtest.h>

#include "console/console_controls.h"
#include "console/console_ui.h"
#include "console/screen_layout.h"
#include "console/session_recorder.h"
#include "tests/console/link_fixture.h"

namespace Quillet::testing_support::console_tests {

using namespace Quillet::Console;

namespace {

class UiFixture : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        makeLink();
        ASSERT_TRUE(connect());
        ui = std::make_unique<ConsoleUi>(*link, 100);
    }

    void type(const std::string& keys) {
        for (char c : keys)
            ASSERT_TRUE(ui->handleKey(static_cast<unsigned char>(c)));
    }

    std::string screenText(int width = 80, int height = 24) {
        ScreenBuffer screen(width, height);
        renderScreen(*link, ui->state(), screen);
        std::string text;
        for (int r = 0; r < height; ++r)
            text += screen.rowText(r) + "\n";
        return text;
    }

    // A complete marker list of count markers, "M0", "M1", ... with the
    // wire numbers 0, 1, ... (host numbers 1, 2, ...).
    void sendMarkers(int count) {
        module.sendMarkerListStart();
        MarkerRecordQueue page;
        for (int i = 0; i < count; ++i) {
            MarkerRecord r;
            r.number = i;
            r.name[1] = 'M';
            r.name[3] = static_cast<char>('0' + i);
            r.nameLength = 4;
            page.push_back(r);
        }
        module.sendMarkerListWide(&page);
        module.sendNoCurrentMarker();
        ASSERT_TRUE(pumpUntil([&] { return link->state().markerListComplete; }));
    }

    void sendTime(const std::string& text) {
        module.sendTimeDisplay(text.data(), static_cast<int32_t>(text.size()), 0);
        ASSERT_TRUE(pumpUntil([&] { return link->state().timeText == text; }));
    }

    std::unique_ptr<ConsoleUi> ui;
};

TEST_F(UiFixture, EveryControlHasATapAndAHoldKey) {
    for (const ControlKey& key : kControlKeys) {
        SCOPED_TRACE(key.label);
        const size_t presses = module.keyPresses.size();
        const size_t releases = module.keyReleases.size();
        ASSERT_TRUE(ui->handleKey(key.tapKey));
        advance(100);
        ASSERT_TRUE(pumpUntil([&] { return module.keyReleases.size() == releases + 1; }));
        EXPECT_EQ(module.keyPresses.back(), static_cast<int>(key.control));
        EXPECT_EQ(module.keyReleases.back(), static_cast<int>(key.control));

        ASSERT_TRUE(ui->handleKey(key.holdKey));
        ASSERT_TRUE(pumpUntil([&] { return module.keyPresses.size() == presses + 2; }));
        advance(2000);
        EXPECT_EQ(module.keyReleases.size(), releases + 1); // still held
        EXPECT_TRUE(link->isHeld(key.control));
        ASSERT_TRUE(ui->handleKey(key.holdKey));
        ASSERT_TRUE(pumpUntil([&] { return module.keyReleases.size() == releases + 2; }));
        EXPECT_FALSE(link->isHeld(key.control));
    }
}

TEST_F(UiFixture, PromptsSendTheirRequests) {
    sendMarkers(5);
    type("t");
    EXPECT_TRUE(ui->state().prompting);
    type("00:02:00:00\n");
    type("n");
    type("Chorus\n");
    type("g");
    type("4\n");
    type("k");
    type("3\n");
    type("Bass\n");
    ui->handleKey(kKeyBackspace); // the colour comes preset as 0
    type("6\n");
    ASSERT_TRUE(pumpUntil([&] { return module.trackLists == 1; }));
    EXPECT_EQ(module.locateTimes, std::vector<std::string>{"00:02:00:00"});
    EXPECT_EQ(module.addedMarkers, std::vector<std::string>{"Chorus"});
    EXPECT_EQ(module.locatedMarkers, std::vector<int32_t>{3}); // marker 4 travels as 3
    ASSERT_EQ(module.trackRequests.size(), 1u);
    EXPECT_EQ(module.trackRequests[0].trackIndex, 2); // track 3 is the third
    EXPECT_EQ(module.trackRequests[0].colourIndex, 6);
    EXPECT_EQ(std::string(module.trackRequests[0].name), "Bass");

    // The next rename of that track starts from what the console knows.
    type("k3\n");
    EXPECT_EQ(ui->state().input, "Bass");
    ui->handleKey(kKeyEscape);
    EXPECT_FALSE(ui->state().prompting);
    EXPECT_EQ(ui->state().message, "cancelled");
}

TEST_F(UiFixture, BadPromptAnswersSendNothing) {
    type("gx\n");
    EXPECT_EQ(ui->state().message, "not a marker number: x");
    type("k0\n");
    EXPECT_EQ(ui->state().message, "not a track number 1..128: 0");
    type("k1\nName\n");
    ui->handleKey(kKeyBackspace);
    type("9\n");
    EXPECT_EQ(ui->state().message, "not a colour 0..7: 9");
    type("n\n");
    EXPECT_EQ(ui->state().message, "a marker needs a name");
    settle();
    EXPECT_EQ(module.trackLists, 0);
    EXPECT_TRUE(module.locatedMarkers.empty());
    EXPECT_TRUE(module.addedMarkers.empty());
}

TEST_F(UiFixture, EnterLocatesToTheSelectedMarkerAndTogglesWork) {
    module.sendMarkerListStart();
    MarkerRecordQueue page;
    for (int i = 0; i < 3; ++i) {
        MarkerRecord r;
        r.number = 10 + i;
        r.name[1] = static_cast<char>('A' + i);
        r.nameLength = 2;
        page.push_back(r);
    }
    module.sendMarkerListWide(&page);
    ASSERT_TRUE(pumpUntil([&] { return link->state().markers.size() == 3; }));
    ui->handleKey(kKeyDown);
    ui->handleKey(kKeyDown);
    ui->handleKey(kKeyDown); // stays on the last
    ui->handleKey(kKeyUp);
    ui->handleKey(kKeyEnter);
    ASSERT_TRUE(pumpUntil([&] { return module.locatedMarkers.size() == 1; }));
    EXPECT_EQ(module.locatedMarkers[0], 11);

    type("v");
    ASSERT_TRUE(pumpUntil([&] { return module.meterRequests.size() == 1; }));
    EXPECT_TRUE(link->metersShown());
    type("v");
    EXPECT_FALSE(link->metersShown());
    type("h");
    EXPECT_FALSE(link->sendsHellos());
    type("m");
    EXPECT_FALSE(link->acknowledgesMarkers());
    type("x");
    ASSERT_TRUE(pumpUntil([&] { return module.meterResets == 1; }));
    EXPECT_FALSE(ui->handleKey('q'));
}

TEST_F(UiFixture, TheScreenShowsTheStateIn80x24) {
    module.sendHelloReply();
    module.sendLampOn(ControlIndex::Record);
    module.sendLampOff(ControlIndex::Start);
    module.sendTimeDisplay("00:00:42:10", 11, 42);
    module.sendRecordingTime("00:00:05", 8);
    module.sendMarkerListStart();
    MarkerRecordQueue page;
    for (int i = 0; i < 20; ++i) {
        MarkerRecord r;
        r.number = i;
        const std::string pos = "00:0" + std::to_string(i / 10) + ":" + std::to_string(i % 10) + "0";
        std::copy(pos.begin(), pos.end(), r.positionText);
        r.positionTextLength = static_cast<int32_t>(pos.size());
        r.name[1] = 'M';
        r.nameLength = 2;
        page.push_back(r);
    }
    module.sendMarkerListWide(&page);
    module.sendCurrentMarker(2);
    int32_t levels[64] = {};
    levels[0] = 127;
    levels[1] = 64;
    const int32_t stereo[2] = {127, 0};
    module.sendMeterLevels(levels, levels, 64, stereo, stereo, 2);
    ASSERT_TRUE(pumpUntil([&] { return link->state().meterFrames == 1 && link->state().markerListComplete; }));

    ui->state().unicode = false;
    const std::string text = screenText();
    EXPECT_NE(text.find("linked to 127.0.0.1:"), std::string::npos) << text;
    EXPECT_NE(text.find("Time 00:00:42:10"), std::string::npos) << text;
    EXPECT_NE(text.find("Rec 00:00:05"), std::string::npos) << text;
    EXPECT_NE(text.find("r Rec    *"), std::string::npos) << text;
    EXPECT_NE(text.find("p Play   ."), std::string::npos) << text;
    EXPECT_NE(text.find("s Stop   ?"), std::string::npos) << text;
    // Markers count from 1, as the host numbers them: 2 on the wire is 3.
    EXPECT_NE(text.find("Markers: 20 (complete)   current: 3 M"), std::string::npos) << text;
    EXPECT_NE(text.find(">   3  00:00:20"), std::string::npos) << text;
    EXPECT_NE(text.find("Tap r p s c f w a , . z e l o  Hold/release R P S C F W A < > Z E L O  d trace"),
              std::string::npos)
        << text;

    // Every line fits; the full channel 1 and the left stereo side are full
    // bars, channel 2 half.
    ScreenBuffer screen(80, 24);
    renderScreen(*link, ui->state(), screen);
    for (int r = 5; r <= 9; ++r) {
        EXPECT_EQ(screen.cell(r, 4).glyph, "#") << r;
        EXPECT_EQ(screen.cell(r, 71).glyph, "#") << r;
    }
    EXPECT_EQ(screen.cell(5, 5).glyph, " ");
    EXPECT_EQ(screen.cell(9, 5).glyph, "#");
    EXPECT_EQ(screen.cell(9, 6).glyph, " ");

    // The prompt replaces the help, names the host's time format and puts
    // the cursor after the input; typing replaces the pre-filled time.
    type("t");
    renderScreen(*link, ui->state(), screen);
    const std::string prompt = " Locate to time (hh:mm:ss:ff): ";
    EXPECT_EQ(screen.rowText(23), prompt + "00:00:42:10");
    type("12");
    renderScreen(*link, ui->state(), screen);
    EXPECT_EQ(screen.rowText(23), prompt + "12");
    EXPECT_EQ(screen.cursorRow, 23);
    EXPECT_EQ(screen.cursorColumn, static_cast<int>(prompt.size() + 2));
}

TEST_F(UiFixture, ASmallTerminalIsToldSoAndOnlyQuitActs) {
    const std::string text = screenText(79, 24);
    EXPECT_EQ(text.rfind("The console needs a terminal of at least 80x24.", 0), 0u) << text;
    EXPECT_EQ(screenText(80, 23).rfind("The console needs", 0), 0u);

    // At 60x20 keys act on nothing the user could see.
    ui->setScreenSize(60, 20);
    type("r");
    type("t1:30\n");
    type("d");
    type("v");
    settle();
    EXPECT_TRUE(module.keyPresses.empty());
    EXPECT_TRUE(module.locateTimes.empty());
    EXPECT_TRUE(module.meterRequests.empty());
    EXPECT_FALSE(ui->state().prompting);
    EXPECT_FALSE(ui->state().showTrace);
    EXPECT_FALSE(ui->handleKey('q'));
    // Large enough again, the keys work.
    ui->setScreenSize(80, 24);
    type("r");
    ASSERT_TRUE(pumpUntil([&] { return module.keyPresses.size() == 1; }));
}

TEST_F(UiFixture, TypedTextReplacesThePrefilledTimeAndIsChecked) {
    sendTime("0:00:18.179");
    // "1:30" replaces the time shown; it was once appended to it.
    type("t1:30\n");
    ASSERT_TRUE(pumpUntil([&] { return module.locateTimes.size() == 1; }));
    EXPECT_EQ(module.locateTimes[0], "1:30");
    // Enter alone takes the pre-filled time.
    type("t\n");
    ASSERT_TRUE(pumpUntil([&] { return module.locateTimes.size() == 2; }));
    EXPECT_EQ(module.locateTimes[1], "0:00:18.179");

    // Texts the host would not read as a time are refused, with the format.
    const struct {
        const char* time; // the host's time display
        const char* typed;
        bool sent;
    } cases[] = {
        {"0:00:18.179", "banana", false},
        {"0:00:18.179", "1:75", false},
        {"0:00:18.179", "0:02:00.500", true},
        {"00:00:18:04", "00:01:00:30", false}, // 25 frames a second
        {"00:00:18:04", "1:00:00", true},
        {"10.1.000", "10.5.000", false}, // 4 beats a bar
        {"10.1.000", "12.3", true},
        {"18.179", "1:30", false},
        {"864000", "90.5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.time) + " / " + c.typed);
        sendTime(c.time);
        const size_t before = module.locateTimes.size();
        type(std::string("t") + c.typed + "\n");
        settle();
        EXPECT_EQ(module.locateTimes.size(), before + (c.sent ? 1 : 0));
        if (!c.sent) {
            EXPECT_EQ(ui->state().message.rfind("not a time as the host writes it (", 0), 0u) << ui->state().message;
            EXPECT_NE(ui->state().message.find(c.typed), std::string::npos) << ui->state().message;
        }
    }
}

TEST_F(UiFixture, AMarkerNumberIsCheckedAgainstTheList) {
    type("g3\n");
    EXPECT_EQ(ui->state().message, "no marker 3: the host has sent no markers");
    sendMarkers(8);
    type("g99\n");
    EXPECT_EQ(ui->state().message, "no marker 99 in the list of 8 (Enter on the list locates to the selected one)");
    type("g0\n");
    EXPECT_EQ(ui->state().message, "not a marker number: 0");
    settle();
    EXPECT_TRUE(module.locatedMarkers.empty());
    type("g8\n");
    ASSERT_TRUE(pumpUntil([&] { return module.locatedMarkers.size() == 1; }));
    EXPECT_EQ(module.locatedMarkers[0], 7);
    EXPECT_EQ(ui->state().message, "locate to marker 8 M7");
}

TEST_F(UiFixture, PromptEditingKeys) {
    constexpr int kCtrlU = 21;
    constexpr int kCtrlW = 23;
    type("n");
    type("Verse two");
    ui->handleKey(kCtrlW);
    EXPECT_EQ(ui->state().input, "Verse ");
    ui->handleKey(kCtrlU);
    EXPECT_EQ(ui->state().input, "");
    type("Chrus");
    for (int i = 0; i < 3; ++i)
        ui->handleKey(kKeyLeft);
    type("o");
    EXPECT_EQ(ui->state().input, "Chorus");
    ui->handleKey(kKeyHome);
    ui->handleKey(kKeyDelete);
    type("c");
    ui->handleKey(kKeyEnd);
    type(" 1");
    type("\n");
    ASSERT_TRUE(pumpUntil([&] { return module.addedMarkers.size() == 1; }));
    EXPECT_EQ(module.addedMarkers[0], "chorus 1");
}

TEST_F(UiFixture, TheTraceViewShowsTheNewestLines) {
    for (int i = 0; i < 300; ++i)
        ui->addTraceLine("line " + std::to_string(i));
    EXPECT_EQ(ui->state().traceLines.size(), kTraceLinesKept);
    type("d");
    const std::string text = screenText();
    EXPECT_NE(text.find("line 299\n"), std::string::npos);
    EXPECT_NE(text.find("line 291\n"), std::string::npos);
    EXPECT_EQ(text.find("line 290\n"), std::string::npos);
}

TEST_F(UiFixture, ARecordedSessionIsAScriptOfWhatWasDoneAndWhatCame) {
    SessionRecorder recorder;
    recorder.attach(*link);
    sendMarkers(2);
    advance(1500);
    type("p");
    module.sendLampOn(ControlIndex::Start);
    module.sendRecordingTime("0:00:01", 7);
    ASSERT_TRUE(pumpUntil([&] { return link->state().lampKnown[1]; }));
    advance(300);
    sendTime("0:00:18.179");
    type("t1:30\n");
    type("g2\n");
    module.sendCurrentMarker(1);
    ASSERT_TRUE(pumpUntil([&] { return link->state().currentMarker == 1; }));
    const std::string script = recorder.stop();

    const char* const expected[] = {
        "expect linked within 10000\n",
        // One part written on two lines (the parentheses tell clang so).
        ("expect frame MarkerListStart within 5000\nexpect markers 2 within 5000\nexpect current-marker none within "
         "5000\n"
         "wait 1500\ntap Start 100\n"),
        "tap Start 100\nexpect frame \"LampOn 1 Start\" within 5000\n# arrived: RecordingTime \"0:00:01\"\nwait 300\n",
        "locate-time 1:30\nlocate-marker 2\nexpect current-marker 2 within 5000\n",
    };
    for (const char* part : expected)
        EXPECT_NE(script.find(part), std::string::npos) << part << "\n---\n" << script;
    // The keys' own releases and the hellos are the link's: not in the script.
    EXPECT_EQ(script.find("release"), std::string::npos) << script;
    EXPECT_EQ(script.find("Hello"), std::string::npos) << script;
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_TRUE(parseScript(script, &steps, &error)) << error << "\n" << script;
}

TEST_F(UiFixture, TheTraceViewPausesScrollsAndHidesPeriodicFrames) {
    ui->setScreenSize(80, 24); // nine trace rows
    for (int i = 0; i < 30; ++i)
        ui->addTraceLine("line " + std::to_string(i));
    type("d ");
    EXPECT_TRUE(ui->state().tracePaused);
    for (int i = 30; i < 40; ++i)
        ui->addTraceLine("line " + std::to_string(i));
    std::string text = screenText();
    EXPECT_NE(text.find("line 29\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("line 39\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Trace PAUSED at 22-30 of 40"), std::string::npos) << text;
    ui->handleKey(kKeyPageUp);
    ui->handleKey(kKeyUp);
    text = screenText();
    EXPECT_NE(text.find("line 12\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("line 21\n"), std::string::npos) << text;
    ui->handleKey(kKeyEnd);
    EXPECT_FALSE(ui->state().tracePaused);
    EXPECT_NE(screenText().find("line 39\n"), std::string::npos);

    // The time display and its kind are hidden until i shows them.
    ui->addTraceLine("tick", true);
    EXPECT_EQ(screenText().find("tick"), std::string::npos);
    type("i");
    EXPECT_NE(screenText().find("tick"), std::string::npos);
}

} // namespace
} // namespace Quillet::testing_support::console_tests
