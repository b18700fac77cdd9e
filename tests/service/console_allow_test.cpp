// Only the consoles the user allows: KX_CONSOLE_ALLOW read as a list of IPv4
// addresses and prefixes, the trace of refused connections, and the service
// serving consoles from allowed loopback addresses (127.0.0.x) while it
// closes the others at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "service/console_admission.h"
#include "service/console_allow_list.h"
#include "tests/service/service_test_support.h"

namespace Quillet::testing_support::service_tests {
namespace {

// value null removes the variable.
void setAllowVariable(const char* value) {
#if defined(_WIN32)
    // _putenv_s deletes a variable that is given an empty value, so null and "" end the same on
    // Windows. In the other branch "" leaves the variable set but empty, and only null removes it.
    _putenv_s("KX_CONSOLE_ALLOW", value != nullptr ? value : "");
#else
    if (value != nullptr) {
        setenv("KX_CONSOLE_ALLOW", value, 1);
    } else {
        unsetenv("KX_CONSOLE_ALLOW");
    }
#endif
}

// Counts matches that do not overlap: after a match the search goes on part.size() characters
// further, so "aa" is found once in "aaa". part must not be empty, since the search would then
// find the same place for ever.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

std::string refusedLine(const char* address) {
    return std::string("VComPlus_Server - console connection from ") + address + " refused: not in KX_CONSOLE_ALLOW\n";
}

// Wraps the array because a plain array cannot be an element of a vector. The bytes stand in
// written order, 127 first for 127.0.0.1.
struct Address {
    uint8_t bytes[4];
};

// One text for parse(). When it parses, both address lists are checked against allows(); when it
// does not, only badEntry is compared.
struct ListCase {
    const char* text;
    bool parses;
    const char* badEntry;         // when it does not parse
    std::vector<Address> allowed; // when it parses
    std::vector<Address> notAllowed;
};

TEST(ConsoleAllowList, ReadsAddressesAndPrefixesAndRefusesAnythingElse) {
    const std::vector<ListCase> cases = {
        {nullptr, true, "", {{{1, 2, 3, 4}}, {{127, 0, 0, 1}}}, {}},
        {"", true, "", {{{1, 2, 3, 4}}}, {}},
        {"192.168.1.20", true, "", {{{192, 168, 1, 20}}}, {{{192, 168, 1, 21}}, {{192, 168, 1, 2}}}},
        {"192.168.1.20,10.0.0.0/8",
         true,
         "",
         {{{192, 168, 1, 20}}, {{10, 0, 0, 0}}, {{10, 255, 255, 255}}},
         {{{11, 0, 0, 0}}, {{9, 255, 255, 255}}, {{192, 168, 1, 19}}}},
        {" 127.0.0.0/30 ,\t10.1.2.3/16 ",
         true,
         "",
         {{{127, 0, 0, 3}}, {{10, 1, 200, 9}}},
         {{{127, 0, 0, 4}}, {{10, 2, 0, 0}}}},
        {"0.0.0.0/0", true, "", {{{1, 2, 3, 4}}, {{255, 255, 255, 255}}}, {}},
        {"255.255.255.255/32", true, "", {{{255, 255, 255, 255}}}, {{{255, 255, 255, 254}}}},
        {"10.0.0.0/33", false, "10.0.0.0/33", {}, {}},
        {"256.1.1.1", false, "256.1.1.1", {}, {}},
        {"1.2.3", false, "1.2.3", {}, {}},
        {"1.2.3.4.5", false, "1.2.3.4.5", {}, {}},
        {"01.2.3.4", false, "01.2.3.4", {}, {}},
        {"1.2.3.4/", false, "1.2.3.4/", {}, {}},
        {"1.2.3.4/08", false, "1.2.3.4/08", {}, {}},
        {"1.2.3.4,", false, "", {}, {}},
        {"1.2.3.4,,5.6.7.8", false, "", {}, {}},
        {" ", false, "", {}, {}},
        {"localhost", false, "localhost", {}, {}},
        {"1.2.3.4 5.6.7.8", false, "1.2.3.4 5.6.7.8", {}, {}},
        {"1.2.3.4;5.6.7.8", false, "1.2.3.4;5.6.7.8", {}, {}},
        {"-1.2.3.4", false, "-1.2.3.4", {}, {}},
        {"1.2.3.1000", false, "1.2.3.1000", {}, {}},
    };
    for (const ListCase& c : cases) {
        // A std::string cannot be built from null, so the unset case gets a name of its own. The
        // quotes make blanks in the other texts visible.
        const std::string name = c.text != nullptr ? std::string("\"") + c.text + "\"" : "(unset)";
        ConsoleAllowList list;
        // A value that no case expects, so that a failed parse which leaves it unwritten is told
        // apart from one that reports an empty entry.
        std::string bad = "untouched";
        ASSERT_EQ(list.parse(c.text, &bad), c.parses) << name;
        if (!c.parses) {
            EXPECT_EQ(bad, c.badEntry) << name;
            // The list is new in each round and so inactive; a parse that fails must not switch it
            // on.
            EXPECT_FALSE(list.active()) << name << ": the list before stays";
            continue;
        }
        EXPECT_EQ(list.active(), c.text != nullptr && *c.text != '\0') << name;
        for (const Address& a : c.allowed) {
            EXPECT_TRUE(list.allows(a.bytes)) << name << " " << int(a.bytes[0]) << "." << int(a.bytes[3]);
        }
        for (const Address& a : c.notAllowed) {
            EXPECT_FALSE(list.allows(a.bytes)) << name << " " << int(a.bytes[0]) << "." << int(a.bytes[3]);
        }
    }
}

TEST(ConsoleAllowList, AFailedReadKeepsTheListInForce) {
    ConsoleAllowList list;
    ASSERT_TRUE(list.parse("10.0.0.0/8"));
    EXPECT_FALSE(list.parse("10.0.0.0/8,x"));
    const uint8_t inside[4] = {10, 9, 8, 7};
    const uint8_t outside[4] = {11, 9, 8, 7};
    EXPECT_TRUE(list.allows(inside));
    EXPECT_FALSE(list.allows(outside));
}

// admitsAt() takes the time as an argument, so the test steps through whole trace periods without
// waiting.
TEST(ConsoleAdmission, TracesARefusalOncePerAddressAndMinute) {
    ConsoleAdmission admission;
    ConsoleAllowList list;
    ASSERT_TRUE(list.parse("127.0.0.1"));
    admission.setAllowList(list);
    const auto address = [](const char* text) {
        VCOM::VComSocketAddress a;
        a.setIPv4Text(text);
        return a;
    };
    struct Step {
        const char* from;
        uint64_t atMs;
        bool admitted;
        bool traced;
    };
    const uint64_t minute = ConsoleAdmission::kRefusalTraceMs;
    const Step steps[] = {
        {"127.0.0.2", 1000, false, true},
        {"127.0.0.2", 2000, false, false},
        {"127.0.0.3", 2500, false, true},
        {"127.0.0.1", 3000, true, false},
        {"127.0.0.2", 1000 + minute - 1, false, false},
        {"127.0.0.2", 1000 + minute, false, true},
        {"127.0.0.3", 2500 + minute, false, true},
    };
    for (const Step& s : steps) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(admission.admitsAt(address(s.from), s.atMs), s.admitted) << s.from << " at " << s.atMs;
        const std::string printed = ::testing::internal::GetCapturedStdout();
        // Compares all that was printed in this step, so an admitted console or a repeated refusal
        // must print nothing at all.
        EXPECT_EQ(printed, s.traced ? refusedLine(s.from) : "") << s.from << " at " << s.atMs;
    }

    // Many addresses at once: each is traced once, and the oldest are
    // forgotten first.
    ::testing::internal::CaptureStdout();
    // Far enough on that the periods of the steps above have run out.
    const uint64_t later = 10 * minute;
    for (int i = 0; i < 2; ++i) {
        // Exactly as many addresses as are remembered, so the two from the steps above must make
        // room. The second round repeats the same addresses and times; it prints a line for each
        // address that was forgotten in between. The last number is 9 + kRememberedRefusals and
        // must stay within 255 to be an IPv4 address.
        for (int host = 10; host < 10 + static_cast<int>(ConsoleAdmission::kRememberedRefusals); ++host) {
            const std::string text = "10.0.0." + std::to_string(host);
            EXPECT_FALSE(admission.admitsAt(address(text.c_str()), later + static_cast<uint64_t>(host)));
        }
    }
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(occurrences(printed, "refused"), ConsoleAdmission::kRememberedRefusals);
}

// The service with KX_CONSOLE_ALLOW set when its listener starts.
class AllowedConsoles : public ServiceFixture {
protected:
    // The variable and the capture come before the fixture's own set-up, so that the listener
    // finds the list and nothing printed during the start is lost.
    void SetUp() override {
        setAllowVariable(allowList());
        ::testing::internal::CaptureStdout();
        capturing_ = true;
        ServiceFixture::SetUp();
    }
    // The service ends while the capture still runs. The capture must then be closed, since gtest
    // permits only one of stdout at a time and the next test could not begin its own. Removing the
    // variable keeps the list from later tests in this process.
    void TearDown() override {
        ServiceFixture::TearDown();
        if (capturing_) {
            ::testing::internal::GetCapturedStdout();
            capturing_ = false;
        }
        setAllowVariable(nullptr);
    }
    virtual const char* allowList() const { return "127.0.0.1,127.0.0.4/30"; }

    // What the service printed since the last call.
    std::string trace() {
        // Ends the running capture and begins another at once, so what is printed later belongs to
        // the next call or to TearDown.
        std::string printed;
        if (capturing_) {
            printed = ::testing::internal::GetCapturedStdout();
            capturing_ = false;
        }
        ::testing::internal::CaptureStdout();
        capturing_ = true;
        return printed;
    }

    // A console from address that the service refuses: its bytes never
    // reach a handler, and it is closed.
    void expectRefused(const uint8_t address[4]) {
        LoopbackClient client;
        ASSERT_TRUE(client.connectFrom(address, port));
        // The result is not checked, because the service may close the connection before all the
        // bytes are out.
        client.sendAll({0xF0, 0x7D, 0x10, 0x52, 0x26, 0x02, 0x40, 0x11, 0xF7}, pump);
        EXPECT_TRUE(client.waitPeerClosed(pump)) << int(address[3]);
    }

    // True while a gtest capture of stdout is open; it must follow each start and end of one.
    bool capturing_ = false;
};

TEST_F(AllowedConsoles, ServesAConsoleFromAnAllowedAddressAndClosesOthersAtOnce) {
    struct Case {
        uint8_t address[4];
        bool served;
    };
    // Addresses on both sides of the /30: 3 and 8 lie just outside, 5 and 7 inside. Refused and
    // served ones alternate, so each kind is also tried after the other.
    const Case cases[] = {
        {{127, 0, 0, 2}, false}, {{127, 0, 0, 1}, true},  {{127, 0, 0, 3}, false},
        {{127, 0, 0, 5}, true},  {{127, 0, 0, 8}, false}, {{127, 0, 0, 7}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.address[3]));
        // The counts below are for this case alone, so the events of the previous console must go
        // first.
        handler.events.clear();
        handler.received.clear();
        if (!c.served) {
            expectRefused(c.address);
            EXPECT_TRUE(handler.events.empty()) << "the handlers see nothing of it";
            continue;
        }
        LoopbackClient client;
        ASSERT_TRUE(client.connectFrom(c.address, port));
        ASSERT_TRUE(pumpUntil([&] { return handler.count("onConnected") == 1; }));
        ASSERT_TRUE(client.sendAll({'o', 'k'}, pump));
        ASSERT_TRUE(pumpUntil([&] { return handler.received.size() >= 2; }));
        const uint8_t reply = '!';
        ASSERT_TRUE(handler.send(&reply, 1, 1));
        ASSERT_TRUE(client.receiveAtLeast(1, pump));
        client.close();
        // The next case may connect only when this console has ended, since the service closes a
        // second console while one is linked.
        ASSERT_TRUE(pumpUntil([&] { return handler.ended() == 1; }));
    }
    const std::string printed = trace();
    for (const char* refused : {"127.0.0.2", "127.0.0.3", "127.0.0.8"}) {
        EXPECT_EQ(occurrences(printed, refusedLine(refused)), 1u) << refused << "\n" << printed;
    }
    // With one line for each of the three refused addresses, a total of three shows that no served
    // address was traced.
    EXPECT_EQ(occurrences(printed, "refused"), 3u) << printed;
}

TEST_F(AllowedConsoles, ARefusedConnectionTakesNotTheConsolesSlot) {
    const uint8_t allowed[4] = {127, 0, 0, 1};
    const uint8_t other[4] = {127, 0, 0, 2};
    // Refused while no console is linked, then a console links.
    expectRefused(other);
    LoopbackClient console;
    ASSERT_TRUE(console.connectFrom(allowed, port));
    ASSERT_TRUE(pumpUntil([&] { return handler.count("onConnected") == 1; }));
    // Refused again while the console is linked, twice: traced once, and
    // the console is undisturbed.
    expectRefused(other);
    expectRefused(other);
    ASSERT_TRUE(console.sendAll({'h', 'i'}, pump));
    ASSERT_TRUE(pumpUntil([&] { return handler.received.size() >= 2; }));
    EXPECT_EQ(std::string(handler.received.begin(), handler.received.end()), "hi");
    EXPECT_TRUE(console.staysOpen(pump, 50));
    EXPECT_EQ(handler.connectionEvents().size(), 2u) << "accepted and connected, nothing else";
    EXPECT_EQ(handler.count("onReceiveData"), 1);
    const LayerUse use = layerUse();
    EXPECT_EQ(use.slots, 2) << "the listener and the console";
    const std::string printed = trace();
    // Three refusals of the same address within one trace period leave a single line.
    EXPECT_EQ(occurrences(printed, refusedLine("127.0.0.2")), 1u) << printed;
}

// A value that does not read keeps the port closed, also at the next try of
// the start, and says so once; a value that reads opens it at the next try.
TEST(UnreadableAllowList, KeepsThePortClosedUntilItReads) {
    setConsolePortVariable("0");
    // The first entry is good, but one bad entry rejects the whole text, and the message names
    // only that entry.
    setAllowVariable("10.0.0.0/8,192.168.1.0/33");
    StubHost host;
    VComPlus_Qel* service = createService();
    ASSERT_NE(service, nullptr);
    ::testing::internal::CaptureStdout();
    service->initialize(&host);
    // One retry period and 200 ms more, so that a second try of the start falls within the loop.
    // Without it the single message checked below would prove nothing.
    const uint64_t until = platform::monotonicMs() + VComPlus_Qel::kStartRetryMs + 200;
    while (platform::monotonicMs() < until) {
        host.idle();
        platform::sleepMs(5);
    }
    // The state is kept in locals and checked after the clean-up, because gtest reports failures
    // on stdout and the open capture would swallow them.
    const bool pending = service->startPending();
    const int32_t listening = service->listeningPort();
    const int slots = layerUse().slots;

    // Changed while the service runs: the next try must read the variable afresh.
    setAllowVariable("127.0.0.1");
    const Pump pump = [&] { host.idle(); };
    const bool opened = pumpUntil(
        pump, [&] { return service->listeningPort() > 0; }, VComPlus_Qel::kStartRetryMs + 2000);
    service->terminate();
    service->release();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    setAllowVariable(nullptr);
    setConsolePortVariable(nullptr);

    EXPECT_TRUE(pending);
    EXPECT_EQ(listening, -1);
    EXPECT_EQ(slots, 0) << "no listener";
    EXPECT_TRUE(opened);
    const std::string line = "VComPlus_Qel::onIdle - KX_CONSOLE_ALLOW is not a list of IPv4 addresses and "
                             "prefixes (\"192.168.1.0/33\" is none), the console port stays closed\n";
    EXPECT_EQ(occurrences(printed, line), 1u) << printed;
}

} // namespace
} // namespace Quillet::testing_support::service_tests
