// Trace lines, text conversion, the frame splitter and the command line.
#include <gtest/gtest.h>

#include <vector>

#include "console/console_options.h"
#include "console/text_utf8.h"
#include "console/trace_filter.h"
#include "console/trace_format.h"
#include "protocol/frame_splitter.h"

namespace Quillet::testing_support::console_tests {

using namespace Quillet::Console;

namespace {

// Checks the plain functions between the bytes on the wire and what the user reads or types:
// frames become trace lines, a filter decides which of them show, text changes encoding, a byte
// stream is cut into frames, and arguments become options. The tests share no state and need no
// link; each builds its own input. The module frames used here have one shape: F0, the header 7D
// 10 52 26, three key bytes that name the message, its data if there is some, then F7.
TEST(TraceLine, OneDecodedLinePerEventWithItsTime) {
    const uint8_t press[] = {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x02, 0x40, 0x11, 0xF7};
    // After the key come the text length 02, the two characters, and a number in two 7-bit halves:
    // 07 68 is 7 * 128 + 104 = 1000, the value in the decoded line.
    const uint8_t time[] = {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x05, 0x00, 0x00, 0x02, 'a', 'b', 0x07, 0x68, 0xF7};
    // The header is right but no message has the key 07 00 00, so the decoded half falls back to
    // naming the key.
    const uint8_t broken[] = {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x07, 0x00, 0x00, 0xF7};
    // Times are written relative to the start passed to traceLine: 6234 less 5000 is 1234, shown
    // as 1.234.
    LinkEvent sent{1234 + 5000, LinkEventKind::FrameSent, press, sizeof press, ""};
    LinkEvent received{5000 + 62001, LinkEventKind::FrameReceived, time, sizeof time, ""};
    LinkEvent unknown{5000, LinkEventKind::FrameReceived, broken, sizeof broken, ""};
    // A note has no bytes, only text, so its line has no part after a bar.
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

TEST(TraceFilter, NamesPeriodicAndHiding) {
    // Builds a frame of nine bytes in which only the three key bytes vary. The filter goes by
    // these: press and lampOn below differ in the middle one alone.
    auto frame = [](uint8_t category, uint8_t sub, uint8_t command) {
        return std::vector<uint8_t>{0xF0, 0x7D, 0x10, 0x52, 0x26, category, sub, command, 0xF7};
    };
    const std::vector<uint8_t> press = frame(0x02, 0x40, 0x11);
    const std::vector<uint8_t> lampOn = frame(0x02, 0x00, 0x11);
    const std::vector<uint8_t> hello = frame(0x00, 0x00, 0x00);
    // Counts as periodic together with hello: "-periodic" hides both, and "periodic,-Hello" leaves
    // this one.
    const std::vector<uint8_t> noCurrent = frame(0x04, 0x01, 0x10);
    const std::vector<uint8_t> unknown = frame(0x07, 0x00, 0x00);
    const std::vector<uint8_t> garbage = {0xF0, 0x11, 0xF7};
    const struct {
        // Plain names show just what they list. A filter that starts with a minus begins from
        // everything and takes away, so "-KeyPress" still shows the other three.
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
    // A name that does not exist, an empty entry between commas, an empty filter, and a minus with
    // nothing after it.
    for (const char* bad : {"Banana", "KeyPress,,LampOn", "", "-"}) {
        TraceFilter filter;
        std::string error;
        EXPECT_FALSE(TraceFilter::parse(bad, &filter, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    ConsoleOptions options;
    std::string error;
    // The option parser has to pass on the filter's own message, with the name spelt as the user
    // typed it.
    EXPECT_FALSE(parseConsoleOptions({"--trace-filter", "banana"}, nullptr, &options, &error));
    EXPECT_NE(error.find("no message is called \"banana\""), std::string::npos) << error;
}

TEST(Text, ConversionsForTheScreenAndTheWire) {
    // The length is passed because the text holds zero bytes. The literals are split so that
    // "\x00" does not swallow the "A" after it as a further hex digit. 00 41, 00 E9 and 26 6A
    // become one, two and three bytes of UTF-8.
    EXPECT_EQ(utf8FromBigEndianUnits("\x00"
                                     "A"
                                     "\x00\xE9"
                                     "\x26\x6A",
                                     6),
              "A\xC3\xA9\xE2\x99\xAA");
    // A surrogate pair joins; a lone one is replaced; an odd byte is ignored.
    EXPECT_EQ(utf8FromBigEndianUnits("\xD8\x3D\xDE\x00", 4), "\xF0\x9F\x98\x80");
    // D83D is followed by 0041, which is no low surrogate: it becomes the replacement character
    // and the A is kept. The fifth byte is half a unit and goes.
    EXPECT_EQ(utf8FromBigEndianUnits("\xD8\x3D"
                                     "\x00"
                                     "A"
                                     "\x00",
                                     5),
              "\xEF\xBF\xBD"
              "A");
    // Code page 1252 assigns nothing to 81, so it becomes the replacement character.
    EXPECT_EQ(utf8FromCodePage1252("\x80 \xE9 \x81", 5), "\xE2\x82\xAC \xC3\xA9 \xEF\xBF\xBD");
    // The note sign has no place in code page 1252 and turns into a question mark.
    EXPECT_EQ(codePage1252FromUtf8("\xE2\x82\xAC \xC3\xA9 \xE2\x99\xAA"), "\x80 \xE9 ?");
    EXPECT_EQ(codePage1252FromUtf8("plain"), "plain");
    // Width counts cells, not bytes: these six bytes take three cells. The clip below to two cells
    // therefore keeps three bytes and cuts between characters.
    EXPECT_EQ(displayWidth("a\xC3\xA9\xE2\x99\xAA"), 3u);
    EXPECT_EQ(clipToWidth("a\xC3\xA9\xE2\x99\xAA", 2), "a\xC3\xA9");
}

// The console reads the module's frames: runs from F0 to the next F7 that
// carry the module's header. A run is dropped at its first byte that does
// not fit (that byte is looked at anew) or when it outgrows the longest
// frame; stray bytes are dropped; every dropped byte is counted.
TEST(Splitter, CutsFramesAndDropsWhatLiesBetween) {
    using Bytes = std::vector<uint8_t>;
    struct Collect final : FrameSplitter::Sink {
        std::vector<Bytes> frames;
        // Copies the bytes out, so the comparison later does not depend on the splitter's buffer.
        void onFrame(std::span<const uint8_t> frame) override { frames.emplace_back(frame.begin(), frame.end()); }
    };
    const auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const Bytes lamp = {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x02, 0x05, 0x11, 0xF7};
    // 8-bit text may hold any byte but F7, the start byte included.
    const Bytes text = {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x05, 0x00, 0x00, 0x02, 'a', 0xF0, 0x00, 0x01, 0xF7};
    // F0 followed by 4999 bytes of 01 and an F7. It breaks at its first header byte, and the rest
    // is stray, so all 5001 bytes count as dropped.
    Bytes noHeader(5000, 0x01);
    noHeader[0] = 0xF0;
    noHeader.push_back(0xF7);
    // The lamp frame without its F7, then 5000 more bytes: the header fits, so this run can fail
    // only by its length.
    Bytes tooLong = join({Bytes(lamp.begin(), lamp.end() - 1), Bytes(5000, 0x41), {0xF7}});

    // Pushed in two pieces: nothing is whole after the first.
    {
        FrameSplitter splitter(kModuleFrames);
        Collect sink;
        // 41 is stray and the first F0 is broken off by 01. The last F0 opens a new run, which is
        // the one pending byte.
        const uint8_t first[] = {0x41, 0xF0, 0x01, 0xF0};
        splitter.feed(first, sizeof first, sink);
        EXPECT_TRUE(sink.frames.empty());
        EXPECT_EQ(splitter.pendingFrameLength(), 1u);
    }
    const struct {
        const char* what;
        Bytes input;
        std::vector<Bytes> frames;
        // Bytes that ended up in no frame. In the first case these are 41, then F0 01, then 42 43:
        // five.
        uint64_t dropped;
    } cases[] = {
        // 41; F0 and 01 (a wrong manufacturer byte, then stray); 42 43.
        {"stray bytes and a run broken off at its first header byte",
         {0x41, 0xF0, 0x01, 0xF0, 0xF7, 0x42, 0x43, 0xF0, 0xF7},
         {{0xF0, 0xF7}, {0xF0, 0xF7}},
         5},
        {"8-bit text", join({text, lamp}), {text, lamp}, 0},
        {"the module sends no channel messages", join({{0x90, 0x3C, 0x40}, lamp}), {lamp}, 3},
        {"the console's change byte 0x30 is not the module's",
         join({{0xF0, 0x7D, 0x30, 0x52, 0x26, 0x00, 0x40, 0x00, 0xF7}, lamp}),
         {lamp},
         9},
        {"a run without the module's header", join({noHeader, lamp}), {lamp}, noHeader.size()},
        {"a run longer than the longest frame is dropped whole", join({tooLong, lamp}), {lamp}, tooLong.size()},
    };
    for (const auto& c : cases) {
        const size_t size = c.input.size();
        // Runs up to and including the full size, so the first or the second piece may also be
        // empty. Frames and counts must not depend on where the stream was split.
        for (size_t cut = 0; cut <= size; ++cut) {
            // Every cut of the short streams; of the long ones, those near
            // either end and a spread between.
            if (size > 256 && cut > 16 && cut + 16 < size && cut % 61 != 0)
                continue;
            FrameSplitter splitter(kModuleFrames);
            Collect sink;
            splitter.feed(c.input.data(), static_cast<uint32_t>(cut), sink);
            splitter.feed(c.input.data() + cut, static_cast<uint32_t>(size - cut), sink);
            EXPECT_EQ(sink.frames, c.frames) << c.what << ", cut at " << cut;
            EXPECT_EQ(splitter.droppedBytes(), c.dropped) << c.what << ", cut at " << cut;
            // Each input ends with F7, so nothing may be left waiting after the second piece.
            EXPECT_EQ(splitter.pendingFrameLength(), 0u) << c.what << ", cut at " << cut;
        }
    }
}

TEST(Options, CommandLineAndPortVariable) {
    ConsoleOptions o;
    std::string error;
    // No arguments and a null variable, that is, one that is not set: what remains are the
    // defaults.
    ASSERT_TRUE(parseConsoleOptions({}, nullptr, &o, &error));
    EXPECT_EQ(o.port, 49344);
    EXPECT_EQ(o.mode, ConsoleMode::Interactive);
    EXPECT_FALSE(o.modeGiven);

    // The port comes from the variable here, since the arguments name none.
    ASSERT_TRUE(
        parseConsoleOptions({"--host", "10.1.2.3", "--script", "s.txt", "--trace", "--no-hello"}, "50000", &o, &error));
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
        // The value of the port variable, or null when it is not set. The last row has no
        // arguments, so its error can come only from this value, which is above 65535.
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
} // namespace Quillet::testing_support::console_tests
