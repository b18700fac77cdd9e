// The end-to-end fixture: searching a console's received and sent frames, the
// host's shut-down, and the host output and last frames shown when a test fails.
#include "tests/e2e/e2e_fixture.h"

#include "platform/threads.h"
#include "protocol/frame_text.h"
#include "tests/support/wait.h"

namespace Quillet::testing_support::e2e_tests {

using Console::ConsoleLink;
using Console::LinkEvent;
using Console::LinkEventKind;
using Console::LinkOptions;

namespace {

// Caps the history each console adds to a failure message: with 40 frames received, context()
// prints indexes 15 to 39.
constexpr size_t kFramesInContext = 25;

// rfind with position 0 can match only at index 0, so a prefix further along the text does not
// count.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace

// A `from` at or past the end gives npos, so a test can take frames.size() before an action and
// then match only the frames that follow it.
size_t TestConsole::find(const std::string& text, size_t from) const {
    for (size_t i = from; i < frames.size(); ++i) {
        if (frames[i].find(text) != std::string::npos)
            return i;
    }
    return std::string::npos;
}

size_t TestConsole::count(const std::string& text, size_t from) const {
    size_t n = 0;
    for (size_t i = from; i < frames.size(); ++i)
        n += frames[i].find(text) != std::string::npos ? 1 : 0;
    return n;
}

size_t TestConsole::countSent(const std::string& text) const {
    size_t n = 0;
    for (const std::string& s : sent)
        n += s.find(text) != std::string::npos ? 1 : 0;
    return n;
}

void EndToEnd::TearDown() {
    // Every scenario ends as a user would end it: the host quits cleanly
    // with the consoles still connected.
    if (hostRunning) {
        // quitHost() clears hostRunning itself, so a scenario that has already shut the host down
        // does not do it twice.
        const int32_t status = quitHost();
        EXPECT_EQ(status, 0) << context();
    }
    // The consoles go last, because quitHost() still pumps them while it waits and context() reads
    // their links and frames.
    consoles.clear();
}

void EndToEnd::startHost(const std::vector<std::string>& arguments) {
    port = freePort();
    // A failed ASSERT leaves only startHost(), not the test that called it; the caller has to
    // check for a fatal failure if it must not go on.
    ASSERT_NE(port, 0);
    std::string error;
    ASSERT_TRUE(host.start(kHostKind, port, arguments, &error)) << error;
    // Set before the wait for the ready line, so TearDown() also shuts down a host that started
    // but never reported ready.
    hostRunning = true;
    ASSERT_NE(waitHostLine("host: ready", 0, kHostStartMs), std::string::npos) << context();
}

TestConsole& EndToEnd::addConsole(const std::function<void(LinkOptions&)>& tweak) {
    LinkOptions options;
    options.port = port;
    if (tweak)
        tweak(options);
    auto console = std::make_unique<TestConsole>();
    console->link = std::make_unique<ConsoleLink>(options);
    // The observer outlives the local unique_ptr, so it captures the plain pointer. The object
    // stays at its heap address when the vector grows, which also keeps the returned reference
    // valid until the consoles are cleared.
    TestConsole* c = console.get();
    c->link->addObserver([c](const LinkEvent& event) {
        switch (event.kind) {
        case LinkEventKind::FrameReceived:
            c->frames.push_back(describeFrame(event.frame, event.length));
            // Pushed together with the frame's text, so an index returned by find() also selects
            // that frame's time.
            c->frameTimes.push_back(event.timeMs);
            break;
        case LinkEventKind::FrameSent:
            c->sent.push_back(describeFrame(event.frame, event.length));
            break;
        case LinkEventKind::Note:
            c->notes.push_back(event.text);
            break;
        }
    });
    // Started only after the observer is attached, so that what the link reports from its start on
    // is recorded.
    c->link->start();
    consoles.push_back(std::move(console));
    return *c;
}

TestConsole& EndToEnd::linkedConsole(const std::function<void(LinkOptions&)>& tweak) {
    TestConsole& c = addConsole(tweak);
    // Being linked is not enough, as the marker list may still be arriving. On a timeout the test
    // is marked failed but still gets its console back.
    const bool ready = waitFor(
        [&] { return c.link->linkState() == Console::LinkState::Linked && c.link->state().markerListComplete; });
    EXPECT_TRUE(ready) << context();
    return c;
}

// Every wait of the fixture runs through here, so the links keep being served on the test's own
// thread whatever is being waited for.
bool EndToEnd::waitFor(const std::function<bool()>& done, uint32_t timeoutMs) {
    return testing_support::waitUntil(done, timeoutMs, [&] {
        if (consoles.empty()) {
            // With no console there is no pump() to spend time in, and the sleep keeps the loop
            // from spinning.
            platform::sleepMs(5);
            return;
        }
        // Several consoles each get a smaller share of a round: three get 2 each, 6 in total,
        // against 5 for a single one.
        for (const auto& c : consoles)
            c->link->pump(consoles.size() > 1 ? 2 : 5);
    });
}

void EndToEnd::keepGoing(uint32_t milliseconds) {
    // The condition never holds, so only the time limit ends the wait and its false result means
    // nothing.
    waitFor([] { return false; }, milliseconds);
}

size_t EndToEnd::waitHostLine(const std::string& text, size_t from, uint32_t timeoutMs) {
    size_t at = std::string::npos;
    // The condition stores each search result in `at`, so a timeout leaves the npos of the last
    // search.
    waitFor([&] { return (at = host.find(text, from)) != std::string::npos; }, timeoutMs);
    return at;
}

size_t EndToEnd::waitFrame(TestConsole& console, const std::string& text, size_t from, uint32_t timeoutMs) {
    size_t at = std::string::npos;
    waitFor([&] { return (at = console.find(text, from)) != std::string::npos; }, timeoutMs);
    return at;
}

std::string EndToEnd::hostCommand(const std::string& command) {
    // Taken before sending: with 12 lines so far the search starts at index 12, which skips the
    // answers to earlier commands and still catches one that arrives at once.
    const size_t mark = host.lineCount();
    if (!host.send(command))
        return "error: the host's input is closed";
    std::string answer = "error: no answer to " + command;
    waitFor([&] {
        for (size_t i = mark; i < host.lineCount(); ++i) {
            const std::string l = host.line(i);
            // Other output may come before the answer and is passed over. The space in "ok " keeps
            // a line that merely begins with those two letters from matching.
            if (l == "ok" || startsWith(l, "ok ") || startsWith(l, "error:")) {
                answer = l;
                return true;
            }
        }
        return false;
    });
    return answer;
}

int32_t EndToEnd::quitHost() {
    // Cleared first, so TearDown() does not try again even when the host fails to end in time.
    hostRunning = false;
    host.send("quit");
    int32_t status = -1;
    bool ended = false;
    // Asking with a timeout of 0 leaves the waiting to waitFor(), which pumps the consoles between
    // checks. The limit is 15000 ms natively and 30000 ms under Wine.
    waitFor([&] { return ended = host.waitForExit(0, &status); }, kAnswerMs * 3);
    if (!ended)
        return -1;
    // The last lines may still be in the pipe.
    waitFor([&] { return host.outputEnded() || host.find("host: shut down") != std::string::npos; }, kAnswerMs);
    return status;
}

std::string EndToEnd::context() const {
    std::string text = "host output:\n" + host.transcript();
    for (size_t k = 0; k < consoles.size(); ++k) {
        const TestConsole& c = *consoles[k];
        text += "console " + std::to_string(k + 1) + ": " + c.link->statusText() + "\n";
        // The comparison guards the unsigned subtraction, which would wrap to a huge index with
        // fewer than 25 frames.
        const size_t from = c.frames.size() > kFramesInContext ? c.frames.size() - kFramesInContext : 0;
        for (size_t i = from; i < c.frames.size(); ++i)
            text += "  <- " + c.frames[i].substr(0, 150) + "\n";
    }
    return text;
}

} // namespace Quillet::testing_support::e2e_tests
