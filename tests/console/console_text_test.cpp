// Trace lines, text conversion, the frame splitter and the command line.
#include <gtest/gtest.h>

#include <vector>

#include "console/console_options.h"
#include "console/frame_splitter.h"
#include "console/text_utf8.h"
#include "console/trace_filter.h"
#include "console/trace_format.h"

namespace Quillet::Console::test {
namespace {

TEST(TraceLine, OneDecodedLinePerEventWithItsTime)
{
    const uint8_t press[] = {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x02, 0x40, 0x11, 0xF7};
    const uint8_t time[] = {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x05, 0x00, 0x00, 0x02, 'a', 'b', 0x07, 0x68, 0xF7};
    const uint8_t broken[] = {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x07, 0x00, 0x00, 0xF7};
    LinkEvent sent{1234 + 5000, LinkEventKind::FrameSent, press, sizeof press, ""};
    LinkEvent received{5000 + 62001, LinkEventKind::FrameReceived, time, sizeof time, ""};
    LinkEvent unknown{5000, LinkEventKind::FrameReceived, broken, sizeof broken, ""};
    LinkEvent note{5000 + 999, LinkEventKind::Note, nullptr, 0, "connected to 127.0.0.1:49344"};
    EXPECT_EQ(traceLine(sent, 5000), "     1.234 -> KeyPress 0 Record  | F0 7D 10 52 26 02 40 11 F7");
    EXPECT_EQ(traceLine(received, 5000),
              "    62.001 <- TimeDisplay \"ab\" 1000  | F0 7D 10 52 26 05 00 00 02 61 62 07 68 F7");
    EXPECT_EQ(traceLine(unknown, 5000), "     0.000 <- unknown key 07 00 00  | F0 7D 10 52 26 07 00 00 F7");
    EXPECT_EQ(traceLine(note, 5000), "     0.999 -- connected to 127.0.0.1:49344");
    // Either half alone; a connection event is the same in every form.
    EXPECT_EQ(traceLine(sent, 5000, TraceShow::Decoded), "     1.234 -> KeyPress 0 Record");
    EXPECT_EQ(traceLine(sent, 5000, TraceShow::Bytes), "     1.234 -> F0 7D 10 52 26 02 40 11 F7");
    EXPECT_EQ(traceLine(note, 5000, TraceShow::Bytes), "     0.999 -- connected to 127.0.0.1:49344");
}

TEST(TraceFilter, NamesPeriodicAndHiding)
{
    auto frame = [](uint8_t category, uint8_t sub, uint8_t command) {
        return std::vector<uint8_t>{0xF0, 0x7D, 0x10, 0x52, 0x26, category, sub, command, 0xF7};
    };
    const std::vector<uint8_t> press = frame(0x02, 0x40, 0x11);
    const std::vector<uint8_t> lampOn = frame(0x02, 0x00, 0x11);
    const std::vector<uint8_t> hello = frame(0x00, 0x00, 0x00);
    const std::vector<uint8_t> noCurrent = frame(0x04, 0x01, 0x10);
    const std::vector<uint8_t> unknown = frame(0x07, 0x00, 0x00);
    const std::vector<uint8_t> garbage = {0xF0, 0x11, 0xF7};
    const struct {
        const char* filter;
        bool press, lampOn, hello, noCurrent;
    // clang-format off
    } cases[] = {
        {"-periodic", true, true, false, false},
        {"KeyPress", true, false, false, false},
        {"keypress,LAMPON", true, true, false, false},
        {"periodic,-Hello", false, false, false, true},
        {"-KeyPress", false, true, true, true},
    };
    // clang-format on
    for (const auto& c : cases) {
        TraceFilter filter;
        std::string error;
        ASSERT_TRUE(TraceFilter::parse(c.filter, &filter, &error)) << c.filter << ": " << error;
        EXPECT_EQ(filter.shows(press.data(), 9), c.press) << c.filter;
        EXPECT_EQ(filter.shows(lampOn.data(), 9), c.lampOn) << c.filter;
        EXPECT_EQ(filter.shows(hello.data(), 9), c.hello) << c.filter;
        EXPECT_EQ(filter.shows(noCurrent.data(), 9), c.noCurrent) << c.filter;
        // What is not a frame of a known key always shows.
        EXPECT_TRUE(filter.shows(unknown.data(), 9)) << c.filter;
        EXPECT_TRUE(filter.shows(garbage.data(), 3)) << c.filter;
    }
    for (const char* bad : {"Banana", "KeyPress,,LampOn", "", "-"}) {
        TraceFilter filter;
        std::string error;
        EXPECT_FALSE(TraceFilter::parse(bad, &filter, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    ConsoleOptions options;
    std::string error;
    EXPECT_FALSE(parseConsoleOptions({"--trace-filter", "banana"}, nullptr, &options, &error));
    EXPECT_NE(error.find("no message is called \"banana\""), std::string::npos) << error;
}

TEST(Text, ConversionsForTheScreenAndTheWire)
{
    EXPECT_EQ(utf8FromBigEndianUnits("\x00" "A" "\x00\xE9" "\x26\x6A", 6), "A\xC3\xA9\xE2\x99\xAA");
    // A surrogate pair joins; a lone one is replaced; an odd byte is ignored.
    EXPECT_EQ(utf8FromBigEndianUnits("\xD8\x3D\xDE\x00", 4), "\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8FromBigEndianUnits("\xD8\x3D" "\x00" "A" "\x00", 5), "\xEF\xBF\xBD" "A");
    EXPECT_EQ(utf8FromCodePage1252("\x80 \xE9 \x81", 5), "\xE2\x82\xAC \xC3\xA9 \xEF\xBF\xBD");
    EXPECT_EQ(codePage1252FromUtf8("\xE2\x82\xAC \xC3\xA9 \xE2\x99\xAA"), "\x80 \xE9 ?");
    EXPECT_EQ(codePage1252FromUtf8("plain"), "plain");
    EXPECT_EQ(displayWidth("a\xC3\xA9\xE2\x99\xAA"), 3u);
    EXPECT_EQ(clipToWidth("a\xC3\xA9\xE2\x99\xAA", 2), "a\xC3\xA9");
}

TEST(Splitter, CutsFramesAndDropsWhatLiesBetween)
{
    FrameSplitter splitter;
    std::vector<std::vector<uint8_t>> frames;
    const auto sink = [&](const uint8_t* f, uint32_t n) { frames.emplace_back(f, f + n); };
    const uint8_t first[] = {0x41, 0xF0, 0x01, 0xF0};
    const uint8_t second[] = {0xF7, 0x42, 0x43, 0xF0, 0xF7};
    splitter.push(first, sizeof first, sink);
    EXPECT_TRUE(frames.empty());
    splitter.push(second, sizeof second, sink);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], (std::vector<uint8_t>{0xF0, 0x01, 0xF0, 0xF7}));
    EXPECT_EQ(frames[1], (std::vector<uint8_t>{0xF0, 0xF7}));
    EXPECT_EQ(splitter.droppedBytes(), 3u);

    // A run longer than the longest frame is dropped whole.
    std::vector<uint8_t> huge(5000, 0x01);
    huge[0] = 0xF0;
    huge.push_back(0xF7);
    splitter.push(huge.data(), huge.size(), sink);
    EXPECT_EQ(frames.size(), 2u);
    EXPECT_EQ(splitter.droppedBytes(), 3u + huge.size());
}

TEST(Options, CommandLineAndPortVariable)
{
    ConsoleOptions o;
    std::string error;
    ASSERT_TRUE(parseConsoleOptions({}, nullptr, &o, &error));
    EXPECT_EQ(o.port, 49344);
    EXPECT_EQ(o.mode, ConsoleMode::Interactive);
    EXPECT_FALSE(o.modeGiven);

    ASSERT_TRUE(parseConsoleOptions({"--host", "10.1.2.3", "--script", "s.txt", "--trace", "--no-hello"}, "50000",
                                    &o, &error));
    EXPECT_EQ(o.port, 50000);
    EXPECT_EQ(o.address[0], 10);
    EXPECT_EQ(o.address[3], 3);
    EXPECT_EQ(o.mode, ConsoleMode::Script);
    EXPECT_EQ(o.scriptPath, "s.txt");
    EXPECT_TRUE(o.trace);
    EXPECT_FALSE(o.hellos);

    ASSERT_TRUE(parseConsoleOptions({"--port", "1234", "--monitor", "--duration", "500"}, "50000", &o, &error));
    EXPECT_EQ(o.port, 1234); // --port wins over the variable
    EXPECT_EQ(o.mode, ConsoleMode::Monitor);
    EXPECT_EQ(o.durationMs, 500);
    EXPECT_FALSE(o.metersAtStart);

    ASSERT_TRUE(parseConsoleOptions({"--meters", "250", "--free-port"}, nullptr, &o, &error));
    EXPECT_TRUE(o.metersAtStart);
    EXPECT_EQ(o.meterIntervalMs, 250);
    EXPECT_TRUE(o.freePort);

    const struct {
        std::vector<std::string> args;
        const char* variable;
        const char* message;
    } bad[] = {
        {{"--port", "0"}, nullptr, "--port takes 1..65535"},
        {{"--port"}, nullptr, "--port needs a value"},
        {{"--host", "1.2.3"}, nullptr, "--host takes an IPv4 address"},
        {{"--host", "1.2.3.256"}, nullptr, "--host takes an IPv4 address"},
        {{"--meters", "0"}, nullptr, "--meters takes an interval"},
        {{"--bogus"}, nullptr, "unknown option --bogus"},
        {{}, "70000", "KX_CONSOLE_PORT is not a port: 70000"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.message);
        EXPECT_FALSE(parseConsoleOptions(b.args, b.variable, &o, &error));
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
    }
}

} // namespace
} // namespace Quillet::Console::test
