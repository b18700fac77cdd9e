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

// Drives ConsoleUi over a connected link and checks three places: what the fake module received,
// the ui's own state, and the text renderScreen draws from both. A key goes through handleKey to
// the link and reaches the module once the two are pumped; a frame from the module goes the other
// way into the link's state. A test therefore has to pump until the effect is there before it
// reads or renders. Where nothing should have been sent, settle() comes first, so that a late
// frame would still be noticed.
class UiFixture : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        makeLink();
        // Has to succeed before the ui is built: the tests take a connected link for granted.
        ASSERT_TRUE(connect());
        ui = std::make_unique<ConsoleUi>(*link, 100);
    }

    // Sends the text one key at a time; "\n" acts as Enter. The cast keeps bytes above 127 from
    // turning negative. handleKey returns false when the console is to quit, so this helper must
    // not be given q outside a prompt.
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
            // The wire number, from 0. Messages and prompts show one more.
            r.number = i;
            // Names travel as two-byte units with the high byte first, so the letters go to the
            // odd places and four bytes make "M0". From marker 10 on the second character runs
            // past '9'; the tests with longer lists look at counts and rows, not at names.
            r.name[1] = 'M';
            r.name[3] = static_cast<char>('0' + i);
            r.nameLength = 4;
            page.push_back(r);
        }
        // Sending takes records off the queue, and the loop goes on until none are left, so a list
        // longer than one message is sent in several. The body runs at least once, even for an
        // empty list.
        do
            module.sendMarkerListWide(&page);
        while (!page.empty());
        module.sendNoCurrentMarker();
        // Completeness alone is not enough when a second list is sent, since the flag may still
        // stand from the first. The size tells the new list from the old one, as in going from 3
        // markers to 60.
        ASSERT_TRUE(pumpUntil([&] {
            return link->state().markerListComplete && link->state().markers.size() == static_cast<size_t>(count);
        }));
    }

    // Returns once the link holds the text. The time prompt takes both its preset and its format
    // from there, so typing earlier would meet the previous time.
    void sendTime(const std::string& text) {
        module.sendTimeDisplay(text.data(), static_cast<int32_t>(text.size()), 0);
        ASSERT_TRUE(pumpUntil([&] { return link->state().timeText == text; }));
    }

    std::unique_ptr<ConsoleUi> ui;
};

TEST_F(UiFixture, EveryControlHasATapAndAHoldKey) {
    for (const ControlKey& key : kControlKeys) {
        SCOPED_TRACE(controlName(key.control));
        // The module's records grow through the whole loop, so the expectations are counted from
        // where this key starts.
        const size_t presses = module.keyPresses.size();
        const size_t releases = module.keyReleases.size();
        ASSERT_TRUE(ui->handleKey(key.tapKey));
        // Moves the clock to the end of the tap. The release is the link's doing, not a second
        // key.
        advance(100);
        ASSERT_TRUE(pumpUntil([&] { return module.keyReleases.size() == releases + 1; }));
        EXPECT_EQ(module.keyPresses.back(), static_cast<int>(key.control));
        EXPECT_EQ(module.keyReleases.back(), static_cast<int>(key.control));

        ASSERT_TRUE(ui->handleKey(key.holdKey));
        // Two more than at the start: one press from the tap and one from the hold.
        ASSERT_TRUE(pumpUntil([&] { return module.keyPresses.size() == presses + 2; }));
        // Far longer than a tap lasts. A held control must not be released by time, only by its
        // hold key pressed again.
        advance(2000);
        EXPECT_EQ(module.keyReleases.size(), releases + 1); // still held
        EXPECT_TRUE(link->isHeld(key.control));
        ASSERT_TRUE(ui->handleKey(key.holdKey));
        ASSERT_TRUE(pumpUntil([&] { return module.keyReleases.size() == releases + 2; }));
        EXPECT_FALSE(link->isHeld(key.control));
    }
}

TEST_F(UiFixture, PromptsSendTheirRequests) {
    // The marker prompt checks its answer against the list, so 4 would be refused without one.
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
    // The track request was sent last on the same connection, so once it is in, the three requests
    // before it are in as well.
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
    // No name came from the module. The preset is the name sent a moment ago, which the console
    // has kept for track 3.
    EXPECT_EQ(ui->state().input, "Bass");
    ui->handleKey(kKeyEscape);
    EXPECT_FALSE(ui->state().prompting);
    EXPECT_EQ(ui->state().message, "cancelled");
}

// Covers both ways a prompt can end with nothing sent: an answer out of range, which leaves the
// prompt open until Esc, and an empty one, which closes it.
TEST_F(UiFixture, BadPromptAnswersSendNothingAndAreAskedAgain) {
    // Each answer is refused with its range; the prompt stays open on it.
    const struct {
        // A \b in these strings stands for the Backspace key and is exchanged for its key code
        // below. In the last row it removes the preset colour 0 before 9 is typed.
        const char* keys;
        const char* message;
    } cases[] = {
        {"gx\n", "not a marker number 1..16384: x; Esc cancels"},
        {"g 0 \n", "not a marker number 1..16384: 0; Esc cancels"},
        {"k0\n", "not a track number 1..128: 0; Esc cancels"},
        {"k129\n", "not a track number 1..128: 129; Esc cancels"},
        {"k1\nName\n\b9\n", "not a colour 0..7: 9; Esc cancels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        for (const char* k = c.keys; *k != '\0'; ++k)
            ASSERT_TRUE(ui->handleKey(*k == '\b' ? static_cast<int>(kKeyBackspace) : static_cast<unsigned char>(*k)));
        EXPECT_EQ(ui->state().message, c.message);
        EXPECT_TRUE(ui->state().prompting);
        ui->handleKey(kKeyEscape);
        EXPECT_EQ(ui->state().message, "cancelled");
    }
    // An empty answer cancels, whatever the prompt.
    for (const char* keys : {"n\n", "g\n", "k\n", "k2\n\n", "k2\nBass\n\b\n"}) {
        SCOPED_TRACE(keys);
        for (const char* k = keys; *k != '\0'; ++k)
            ASSERT_TRUE(ui->handleKey(*k == '\b' ? static_cast<int>(kKeyBackspace) : static_cast<unsigned char>(*k)));
        EXPECT_FALSE(ui->state().prompting);
        EXPECT_EQ(ui->state().message, "cancelled (nothing given), nothing sent");
    }
    // Lets frames still under way arrive, as the checks below would otherwise pass simply by being
    // too early.
    settle();
    EXPECT_EQ(module.trackLists, 0);
    EXPECT_TRUE(module.locatedMarkers.empty());
    EXPECT_TRUE(module.addedMarkers.empty());
}

TEST_F(UiFixture, ARefusedAnswerKeepsTheEarlierStepsAndNumbersMayHaveBlanks) {
    // Track 3, "Bass", then a colour out of range: only the colour is asked
    // again, and the answer comes back selected, so typing replaces it.
    type(" k"); // the blank does nothing
    type(" 3 \nBass\n");
    // Removes the preset colour, so that the answer is 12.
    ui->handleKey(kKeyBackspace);
    type("12\n");
    EXPECT_TRUE(ui->state().prompting);
    EXPECT_EQ(ui->state().prompt, "Colour of track 3 (0..7): ");
    EXPECT_EQ(ui->state().input, "12");
    // Shown again as selected, so the next typed character replaces "12" instead of adding to it.
    // Without that, " 5 " would make "12 5 ".
    EXPECT_TRUE(ui->state().inputSelected);
    type(" 5 \n");
    ASSERT_TRUE(pumpUntil([&] { return module.trackLists == 1; }));
    ASSERT_EQ(module.trackRequests.size(), 1u);
    EXPECT_EQ(module.trackRequests[0].trackIndex, 2);
    EXPECT_EQ(module.trackRequests[0].colourIndex, 5);
    EXPECT_EQ(std::string(module.trackRequests[0].name), "Bass");
    EXPECT_EQ(ui->state().message, "sent TrackList: track 3 named \"Bass\", colour 5");

    // The marker prompt offers the selected marker and takes a number with
    // blanks around it after a refusal.
    sendMarkers(4);
    // The selection starts on the first marker, so one step down makes it the second, and the
    // prompt offers 2.
    ui->handleKey(kKeyDown);
    type("g");
    EXPECT_EQ(ui->state().input, "2");
    // 9 is within 1..16384 but not in this list of four, which gives a different message from an
    // impossible number.
    type("9\n");
    EXPECT_EQ(ui->state().message, "no marker 9 in the list of 4 (markers 1..4); Esc cancels");
    type(" 4 \n");
    ASSERT_TRUE(pumpUntil([&] { return module.locatedMarkers.size() == 1; }));
    // Marker 4 for the user is 3 on the wire, and its name is "M3" because sendMarkers names
    // markers by their wire numbers.
    EXPECT_EQ(module.locatedMarkers[0], 3);
    EXPECT_EQ(ui->state().message, "sent LocateMarker for marker 4 \"M3\"");
}

TEST_F(UiFixture, EnterLocatesToTheSelectedMarkerAndTogglesWork) {
    module.sendMarkerListStart();
    MarkerRecordQueue page;
    for (int i = 0; i < 3; ++i) {
        MarkerRecord r;
        // Numbers from 10 on, so that a marker's number cannot be mistaken for its row in the
        // list.
        r.number = 10 + i;
        r.name[1] = static_cast<char>('A' + i);
        r.nameLength = 2;
        page.push_back(r);
    }
    module.sendMarkerListWide(&page);
    ASSERT_TRUE(pumpUntil([&] { return link->state().markers.size() == 3; }));
    // From row 0 the selection goes to 1, to 2, stays at 2, and comes back to 1. That row holds
    // wire number 11, which is what Enter must send.
    ui->handleKey(kKeyDown);
    ui->handleKey(kKeyDown);
    ui->handleKey(kKeyDown); // stays on the last
    ui->handleKey(kKeyUp);
    ui->handleKey(kKeyEnter);
    ASSERT_TRUE(pumpUntil([&] { return module.locatedMarkers.size() == 1; }));
    EXPECT_EQ(module.locatedMarkers[0], 11);

    // The first v asks the module for meters and shows them; the second hides them. h and m below
    // switch hellos and marker acknowledgements off in the link.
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
    // False is the signal to leave the console.
    EXPECT_FALSE(ui->handleKey('q'));
}

// Fills the link's state with one of everything and looks for it at fixed places. A change in the
// layout shows up here first, in the row and column numbers below.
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
        // Gives each marker a position of its own: number 2 gets "00:00:20", number 12 gets
        // "00:01:20". The first is looked up on the screen further down.
        const std::string pos = "00:0" + std::to_string(i / 10) + ":" + std::to_string(i % 10) + "0";
        // Copies the characters without a terminator; the length set on the next line says where
        // the text ends.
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
    // The list and the meters are the last things sent. Rendering before they are in would draw a
    // half-filled screen.
    ASSERT_TRUE(pumpUntil([&] { return link->state().meterFrames == 1 && link->state().markerListComplete; }));

    // Selects plain ASCII signs, so the lamps and bars can be compared as '*', '.', '?' and '#'.
    ui->state().unicode = false;
    const std::string text = screenText();
    EXPECT_NE(text.find("linked to 127.0.0.1:"), std::string::npos) << text;
    EXPECT_NE(text.find("Time 00:00:42:10"), std::string::npos) << text;
    EXPECT_NE(text.find("Rec 00:00:05"), std::string::npos) << text;
    // Each control by its catalogue name, its lamp just before it.
    EXPECT_NE(text.find("r * Record"), std::string::npos) << text;
    EXPECT_NE(text.find("p . Start"), std::string::npos) << text;
    EXPECT_NE(text.find("s ? Stop"), std::string::npos) << text;
    for (const ControlKey& key : kControlKeys) {
        const auto j = static_cast<size_t>(key.control);
        // A lamp has three states: '?' until the module has reported it, then '*' for on or '.'
        // for off. In this test only Record and Start have been reported.
        const char* lamp = !link->state().lampKnown[j] ? "?" : link->state().lamps[j] ? "*" : ".";
        const std::string cell = std::string(1, key.tapKey) + " " + lamp + " " + controlName(key.control);
        const size_t at = text.find(cell);
        ASSERT_NE(at, std::string::npos) << cell << "\n" << text;
        // A blank or a line end must follow, so a name that the cell cuts short or that runs into
        // its neighbour fails.
        EXPECT_TRUE(text[at + cell.size()] == ' ' || text[at + cell.size()] == '\n') << cell << "\n" << text;
    }
    // Markers count from 1, as the host numbers them: 2 on the wire is 3.
    // The heading says which rows of how many the list shows.
    EXPECT_NE(text.find("Markers: 1-8 of 20 (complete)   current: 3 M"), std::string::npos) << text;
    EXPECT_NE(text.find(">   3  00:00:20"), std::string::npos) << text;
    EXPECT_NE(text.find("Tap r p s c f w a , . z e l o  Hold/release R P S C F W A < > Z E L O  d trace"),
              std::string::npos)
        << text;

    // Every line fits; the full channel 1 and the left stereo side are full
    // bars, channel 2 half.
    ScreenBuffer screen(80, 24);
    renderScreen(*link, ui->state(), screen);
    // The bars take rows 6 to 10. Column 4 is channel 1 and column 71 the left stereo side, both
    // at the full level 127, so they are filled to the top.
    for (int r = 6; r <= 10; ++r) {
        EXPECT_EQ(screen.cell(r, 4).glyph, "#") << r;
        EXPECT_EQ(screen.cell(r, 71).glyph, "#") << r;
    }
    // Channel 2 has 64 of 127, about half: its top row is blank and its bottom row filled. Channel
    // 3 next to it has level 0 and stays blank even at the bottom.
    EXPECT_EQ(screen.cell(6, 5).glyph, " ");
    EXPECT_EQ(screen.cell(10, 5).glyph, "#");
    EXPECT_EQ(screen.cell(10, 6).glyph, " ");

    // The prompt replaces the help, names the host's time format and puts
    // the cursor after the input; typing replaces the pre-filled time.
    type("t");
    renderScreen(*link, ui->state(), screen);
    // The format in the parentheses follows the time display received above, which has frames as
    // its fourth part.
    const std::string prompt = " Locate to time (hh:mm:ss:ff): ";
    EXPECT_EQ(screen.rowText(23), prompt + "00:00:42:10");
    type("12");
    renderScreen(*link, ui->state(), screen);
    EXPECT_EQ(screen.rowText(23), prompt + "12");
    EXPECT_EQ(screen.cursorRow, 23);
    // Columns count from 0, so the prompt's length is the column of the first typed character, and
    // two characters put the cursor two further on.
    EXPECT_EQ(screen.cursorColumn, static_cast<int>(prompt.size() + 2));
}

TEST_F(UiFixture, OnceTheHostIsGoneTheScreenShowsTheLinkDownAndNothingStale) {
    ui->state().unicode = false;
    module.sendHelloReply();
    module.sendLampOn(ControlIndex::Record);
    module.sendTimeDisplay("00:00:42:10", 11, 42);
    module.sendRecordingTime("00:00:05", 8);
    int32_t levels[64] = {};
    levels[0] = 127;
    const int32_t stereo[2] = {127, 127};
    module.sendMeterLevels(levels, levels, 64, stereo, stereo, 2);
    sendMarkers(3);
    // The state has to be filled before the connection goes, or the blank fields afterwards would
    // prove nothing. The fatal check on the lamp just below serves the same end.
    ASSERT_TRUE(pumpUntil([&] { return link->state().meterFrames == 1 && link->state().timeKnown; }));
    std::string text = screenText();
    ASSERT_NE(text.find("r * Record"), std::string::npos) << text;

    module.dropConsole();
    ASSERT_TRUE(pumpUntil([&] { return !link->isConnected(); }));
    text = screenText();
    const std::string address = "127.0.0.1:" + std::to_string(module.port());
    // Closed or reset, as the module's socket had unread frames or not.
    EXPECT_EQ(text.rfind(" KX console  disconnected from " + address + " (", 0), 0u) << text;
    EXPECT_NE(text.find("r ? Record"), std::string::npos) << text;
    EXPECT_NE(text.find("Time --"), std::string::npos) << text;
    EXPECT_NE(text.find("Rec --"), std::string::npos) << text;
    EXPECT_NE(text.find("Markers: none received yet"), std::string::npos) << text;
    EXPECT_EQ(text.find("00:00:42:10"), std::string::npos) << text;
    ScreenBuffer screen(80, 24);
    renderScreen(*link, ui->state(), screen);
    // Channel 1 was at full level before, so even the lowest row of its bar has to be cleared.
    for (int r = 6; r <= 10; ++r)
        EXPECT_EQ(screen.cell(r, 4).glyph, " ") << r;

    // Every state names the module's address on the top line.
    link->stop();
    EXPECT_NE(screenText().find("stopped, not connected to " + address), std::string::npos) << screenText();
}

TEST_F(UiFixture, ASmallTerminalIsToldSoAndOnlyQuitActs) {
    // Each of the two sizes is short by one, the first in width and the second in height: either
    // alone is enough for the notice.
    const std::string text = screenText(79, 24);
    EXPECT_EQ(text.rfind("The console needs a terminal of at least 80x24.", 0), 0u) << text;
    EXPECT_EQ(screenText(80, 23).rfind("The console needs", 0), 0u);

    // At 60x20 keys act on nothing the user could see.
    ui->setScreenSize(60, 20);
    // These keys still return true, which type() insists on: they are swallowed, not taken as a
    // wish to quit.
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
    // This text is both the preset of the prompt and the model for what counts as a time.
    sendTime("0:00:18.179");
    // "1:30" replaces the time shown; it was once appended to it.
    type("t1:30\n");
    ASSERT_TRUE(pumpUntil([&] { return module.locateTimes.size() == 1; }));
    EXPECT_EQ(module.locateTimes[0], "1:30");
    // Enter alone takes the pre-filled time.
    type("t\n");
    ASSERT_TRUE(pumpUntil([&] { return module.locateTimes.size() == 2; }));
    EXPECT_EQ(module.locateTimes[1], "0:00:18.179");

    // Texts the host would not read as a time, or a time before the start,
    // are refused with the format; the prompt stays open on them.
    const struct {
        const char* time; // the host's time display
        const char* typed;
        bool sent;
    } cases[] = {
        {"0:00:18.179", "banana", false},
        {"0:00:18.179", "-0:00:01.000", false},
        {"18.179", "-1.5", false},
        {"0:00:18.179", " 0:01:00.000 ", true}, // blanks around it go
        {"0:00:18.179", "0:00:00.000", true},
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
        // Counted per row, since the requests of earlier rows stay in the module's list.
        const size_t before = module.locateTimes.size();
        type(std::string("t") + c.typed + "\n");
        settle();
        EXPECT_EQ(module.locateTimes.size(), before + (c.sent ? 1 : 0));
        EXPECT_EQ(ui->state().prompting, !c.sent);
        if (!c.sent) {
            // A leading minus gets its own wording, because such a text may be well formed and
            // still lie before the start.
            const char* why =
                c.typed[0] == '-' ? "not a time from the start on (" : "not a time as the host writes it (";
            EXPECT_EQ(ui->state().message.rfind(why, 0), 0u) << ui->state().message;
            EXPECT_NE(ui->state().message.find(c.typed), std::string::npos) << ui->state().message;
            // Closes the refused prompt. Left open, it would take the next row's "t" as part of
            // its answer.
            ui->handleKey(kKeyEscape);
        } else {
            // What was sent, as what it is: a request the host may refuse.
            EXPECT_EQ(ui->state().message, "sent LocateTime " + module.locateTimes.back());
        }
    }
    // Entries 0 and 1 came from the two prompts before the table, so entry 2 is the table's first
    // accepted row, and it has lost its blanks.
    EXPECT_EQ(module.locateTimes[2], "0:01:00.000");
}

TEST_F(UiFixture, AMarkerNumberIsCheckedAgainstTheList) {
    // No list has come in yet, so there is nothing to check 3 against, and it is refused with a
    // message of its own.
    type("g3\n");
    EXPECT_EQ(ui->state().message, "no marker 3: the host has sent no markers; Esc cancels");
    ui->handleKey(kKeyEscape);
    sendMarkers(8);
    type("g99\n");
    EXPECT_EQ(ui->state().message, "no marker 99 in the list of 8 (markers 1..8); Esc cancels");
    ui->handleKey(kKeyEscape);
    // 0 is refused by the general range before the list is consulted, hence the different wording.
    type("g0\n");
    EXPECT_EQ(ui->state().message, "not a marker number 1..16384: 0; Esc cancels");
    ui->handleKey(kKeyEscape);
    settle();
    EXPECT_TRUE(module.locatedMarkers.empty());
    // The upper end of the list is still valid: marker 8 travels as 7 and bears the name "M7".
    type("g8\n");
    ASSERT_TRUE(pumpUntil([&] { return module.locatedMarkers.size() == 1; }));
    EXPECT_EQ(module.locatedMarkers[0], 7);
    EXPECT_EQ(ui->state().message, "sent LocateMarker for marker 8 \"M7\"");
}

TEST_F(UiFixture, PromptEditingKeys) {
    // A control key sends its letter's place in the alphabet: U is the 21st letter and W the 23rd.
    constexpr int kCtrlU = 21;
    constexpr int kCtrlW = 23;
    type("n");
    type("Verse two");
    // Takes away the word before the cursor and leaves the blank in front of it, while Ctrl+U
    // below clears the rest.
    ui->handleKey(kCtrlW);
    EXPECT_EQ(ui->state().input, "Verse ");
    ui->handleKey(kCtrlU);
    EXPECT_EQ(ui->state().input, "");
    type("Chrus");
    // Three steps left from the end of "Chrus" put the cursor between h and r, where the o is
    // inserted.
    for (int i = 0; i < 3; ++i)
        ui->handleKey(kKeyLeft);
    type("o");
    EXPECT_EQ(ui->state().input, "Chorus");
    // Home and Delete remove the capital C, the small c takes its place, and End moves the cursor
    // so that " 1" is appended.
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
    // 300 lines are more than the view keeps, so the oldest have been thrown out.
    EXPECT_EQ(ui->state().traceLines.size(), kTraceLinesKept);
    type("d");
    const std::string text = screenText();
    // Eight rows at 80x24.
    EXPECT_NE(text.find("line 299\n"), std::string::npos);
    EXPECT_NE(text.find("line 292\n"), std::string::npos);
    EXPECT_EQ(text.find("line 291\n"), std::string::npos);
}

TEST_F(UiFixture, ARecordedSessionIsAScriptOfWhatWasDoneAndWhatCame) {
    SessionRecorder recorder;
    // Attached after the connection was made, and the script still has to begin by waiting for the
    // link.
    recorder.attach(*link);
    sendMarkers(2);
    // Moves the clock without sending anything, so the script has to contain this pause as "wait
    // 1500".
    advance(1500);
    type("p");
    module.sendLampOn(ControlIndex::Start);
    // Something the recorder writes as a comment and not as an expectation, so a replay does not
    // depend on it.
    module.sendRecordingTime("0:00:01", 7);
    ASSERT_TRUE(pumpUntil([&] { return link->state().lampKnown[1]; }));
    advance(300);
    sendTime("0:00:18.179");
    type("t1:30\n");
    type("g2\n");
    // Wire number 1, written to the script as marker 2, as are the markers the user locates to.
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
    // The second and third parts share the line "tap Start 100", so together they also fix what
    // comes before and after that tap.
    for (const char* part : expected)
        EXPECT_NE(script.find(part), std::string::npos) << part << "\n---\n" << script;
    // The keys' own releases and the hellos are the link's: not in the script.
    EXPECT_EQ(script.find("release"), std::string::npos) << script;
    EXPECT_EQ(script.find("Hello"), std::string::npos) << script;
    std::vector<ScriptStep> steps;
    std::string error;
    // The recording has to be a script the parser accepts, comments included.
    EXPECT_TRUE(parseScript(script, &steps, &error)) << error << "\n" << script;
}

TEST_F(UiFixture, ARecordingEndedAfterTheLinkKeepsItsLastExpectations) {
    // kx-console stops the link first and finishes the recording after.
    SessionRecorder recorder;
    // Attached before the keys and the markers, since their lines are what the script must
    // contain.
    recorder.attach(*link);
    type("x");
    sendMarkers(3);
    // The marker list has arrived, but no later action follows it. Its expectations must still be
    // written by recorder.stop() although the link is already down.
    link->stop();
    const std::string script = recorder.stop();
    EXPECT_NE(script.find("meter-reset\nexpect frame MarkerListStart within 5000\nexpect markers 3 within 5000\n"
                          "expect current-marker none within 5000\n"),
              std::string::npos)
        << script;
}

TEST_F(UiFixture, TheTraceViewPausesScrollsAndHidesPeriodicFrames) {
    ui->setScreenSize(80, 24); // eight trace rows
    for (int i = 0; i < 30; ++i)
        ui->addTraceLine("line " + std::to_string(i));
    // d opens the trace view and the blank pauses it.
    type("d ");
    EXPECT_TRUE(ui->state().tracePaused);
    for (int i = 30; i < 40; ++i)
        ui->addTraceLine("line " + std::to_string(i));
    std::string text = screenText();
    EXPECT_NE(text.find("line 29\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("line 39\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Trace PAUSED: 23\u201330 of 30, 10 new since"), std::string::npos) << text;
    ui->handleKey(kKeyPageUp);
    ui->handleKey(kKeyUp);
    text = screenText();
    EXPECT_NE(text.find("line 13\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("line 21\n"), std::string::npos) << text;
    // End goes back to the newest line and lets the view follow again, which brings in the lines
    // held back.
    ui->handleKey(kKeyEnd);
    EXPECT_FALSE(ui->state().tracePaused);
    EXPECT_NE(screenText().find("line 39\n"), std::string::npos);

    // The time display and its kind are hidden until i shows them.
    ui->addTraceLine("tick", true);
    EXPECT_EQ(screenText().find("tick"), std::string::npos);
    type("i");
    EXPECT_NE(screenText().find("tick"), std::string::npos);
}

TEST_F(UiFixture, APausedTraceHoldsItsLinesAndTheStatusLineAgreesWithTheHeading) {
    ui->setScreenSize(80, 24);
    type("d");
    type("i"); // periodic frames shown: they come fastest
    for (int i = 0; i < 50; ++i)
        ui->addTraceLine("line " + std::to_string(i), true);
    type(" ");
    // Taken right after the pause, to be compared with the picture once the lines have poured in.
    const std::string before = screenText();
    // Far more lines than the view keeps come in while it is paused.
    for (int i = 50; i < 50 + 3 * static_cast<int>(kTraceLinesKept); ++i)
        ui->addTraceLine("line " + std::to_string(i), i % 2 == 0);
    const std::string after = screenText();
    // The eight lines on the screen when the pause began must still be there, although many more
    // have since been added than the view keeps.
    for (int i = 42; i < 50; ++i)
        EXPECT_NE(after.find("line " + std::to_string(i) + "\n"), std::string::npos) << after;
    EXPECT_NE(after.find("Trace PAUSED: 43\u201350 of 50, 600 new since"), std::string::npos) << after;
    // Compared from the first trace row on, because the heading above it differs by its count of
    // new lines.
    EXPECT_EQ(before.substr(before.find("line 42")), after.substr(after.find("line 42"))) << before << after;

    // Whatever key pauses or resumes, the status line says what the heading says.
    const struct {
        int key;
        // The state expected after the key. End and the blank resume, while Up and PageUp pause a
        // running trace, and a blank pauses it too.
        bool paused;
    } steps[] = {{kKeyEnd, false}, {kKeyUp, true}, {' ', false}, {kKeyPageUp, true},
                 {kKeyEnd, false}, {' ', true},    {' ', false}};
    // The steps build on each other: the trace starts out paused, and each key acts on the state
    // the previous one left.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        ui->handleKey(step.key);
        EXPECT_EQ(ui->state().tracePaused, step.paused);
        const std::string text = screenText();
        EXPECT_EQ(text.find("Trace PAUSED") != std::string::npos, step.paused) << text;
        EXPECT_EQ(ui->state().message.rfind(step.paused ? "trace paused" : "trace follows", 0), 0u)
            << ui->state().message;
    }
}

TEST_F(UiFixture, LongTraceLinesAreMarkedAsCutAndScrollSideways) {
    ui->setScreenSize(80, 24);
    type("d");
    // 5 + 100 + 4 = 109 characters, so the line does not fit into 80 columns.
    const std::string longLine = "long " + std::string(100, 'x') + " end";
    ui->addTraceLine("short");
    ui->addTraceLine(longLine);
    ScreenBuffer screen(80, 24);
    renderScreen(*link, ui->state(), screen);
    // The last of the 80 columns is given to the cut mark, which leaves 79 for the text. The
    // newest line is on the bottom row 14, "short" above it, and the heading above both on row 12.
    EXPECT_EQ(screen.rowText(14).substr(0, 79), longLine.substr(0, 79));
    EXPECT_EQ(screen.cell(14, 79).glyph, "\u2026"); // cut at the right edge
    EXPECT_EQ(screen.rowText(13), "short");
    EXPECT_NE(screen.rowText(12).find("lines cut: Left/Right"), std::string::npos) << screen.rowText(12);

    // Right shows the rest, marked as cut at the left.
    for (int i = 0; i < 5; ++i)
        ui->handleKey(kKeyRight);
    // From column 40 the remaining 69 characters fit, so further presses of Right change nothing.
    EXPECT_EQ(ui->state().traceColumn, 40u); // no further than the longest line needs
    renderScreen(*link, ui->state(), screen);
    EXPECT_EQ(screen.cell(14, 0).glyph, "\u2026");
    // The mark takes the place of character 40, so the text goes on with character 41. The mark is
    // three bytes long in UTF-8, hence the 3.
    EXPECT_EQ(screen.rowText(14).substr(3), longLine.substr(41));
    EXPECT_EQ(screen.rowText(13), "\u2026"); // all of it off to the left
    // The heading counts columns from 1, so traceColumn 40 reads as 41.
    EXPECT_NE(screen.rowText(12).find("from column 41"), std::string::npos) << screen.rowText(12);
    ui->handleKey(kKeyLeft);
    ui->handleKey(kKeyLeft);
    ui->handleKey(kKeyLeft);
    EXPECT_EQ(ui->state().traceColumn, 0u);
}

TEST_F(UiFixture, TheMarkerHeadingSaysWhichRowsItShows) {
    ui->state().unicode = false;
    sendMarkers(3);
    EXPECT_NE(screenText().find("Markers: 1-3 of 3 (complete)"), std::string::npos) << screenText();
    sendMarkers(60);
    // Eight rows at 80x24, 22 at 80x38; the selection moves the window.
    EXPECT_NE(screenText().find("Markers: 1-8 of 60"), std::string::npos) << screenText();
    // 14 more screen rows all go to the list: 8 + 14 = 22.
    EXPECT_NE(screenText(80, 38).find("Markers: 1-22 of 60"), std::string::npos) << screenText(80, 38);
    // Selects the last marker, and the window moves just far enough to show it: 60 - 8 + 1 = 53.
    ui->handleKey(kKeyEnd);
    EXPECT_NE(screenText().find("Markers: 53-60 of 60"), std::string::npos) << screenText();
    // With Unicode on, the range is written with an en dash instead of a hyphen.
    ui->state().unicode = true;
    EXPECT_NE(screenText().find("Markers: 53\u201360 of 60"), std::string::npos) << screenText();
}

} // namespace
} // namespace Quillet::testing_support::console_tests
