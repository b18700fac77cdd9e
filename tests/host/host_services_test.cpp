// The locator and the services it hands out: identity, withheld services,
// the update handler, position, commands and settings.
#include <gtest/gtest.h>
#include <cstring>
#include "base/istring.h"
#include "tests/host/host_test_support.h"

namespace Quillet::testing_support::host_tests {
namespace {

// Asks the locator for everything a module may look up and checks the rules of the answer: the
// identity also comes from a plain interface query, other services only from lookupService, and
// each object handed out carries a reference the caller must release. Failing lookups have to
// clear the result pointer.
TEST(HostLocator, AnswersIdentityAndEveryService) {
    HostOptions options = manualOptions();
    options.productVersion = "Version 2.5.1";
    SimulatedHost host(options);
    FUnknown* context = host.context();
    auto locator = queryAs<IHostServiceLocator>(context);
    ASSERT_TRUE(locator);
    auto identity = queryAs<IHostIdentity>(locator.get());
    ASSERT_TRUE(identity);
    EXPECT_STREQ(identity->productName(), "Torvik Live");
    EXPECT_STREQ(identity->productVersion(), "Version 2.5.1");
    EXPECT_STREQ(identity->productVendor(), "Torvik Audio");

    const std::vector<const TuidBytes*> services{&IHostIdentity::iid,     &IProjectNotifier::iid, &IIdleManager::iid,
                                                 &ITransportManager::iid, &IUpdateHandler::iid,   &IHostObjectRoot::iid,
                                                 &IRecordingService::iid, &IPositionService::iid, &ICommandService::iid,
                                                 &IHostSettings::iid,     &IEditService::iid,     &ITimeDisplay::iid,
                                                 &ITimeFormat::iid,       &IHostMarker::iid};
    for (const TuidBytes* iid : services) {
        void* object = nullptr;
        ASSERT_EQ(locator->lookupService(iid->data(), &object), kResultOk);
        ASSERT_NE(object, nullptr);
        // The lookup hands over a reference with the object. Without this release the test would
        // keep each service referenced.
        static_cast<FUnknown*>(object)->release();
    }
    // Starts as a value that is not null, so the check after the call shows that a failed lookup
    // really writes null.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(locator->lookupService(IHostParameter::iid.data(), &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    // A null id counts as an unknown interface, while a null place for the result in the next call
    // is an invalid argument.
    EXPECT_EQ(locator->lookupService(nullptr, &object), kNoInterface);
    EXPECT_EQ(locator->lookupService(IIdleManager::iid.data(), nullptr), kInvalidArgument);
    EXPECT_FALSE(queryAs<IIdleManager>(locator.get())) << "services come from lookupService only";
    // The same instance each time for managers; new objects for markers.
    EXPECT_EQ(lookup<IIdleManager>(host).get(), lookup<IIdleManager>(host).get());
    // Both temporary pointers live until the whole comparison is done, so the two markers exist at
    // once and can't share an address.
    EXPECT_NE(lookup<IHostMarker>(host).get(), lookup<IHostMarker>(host).get());
}

TEST(HostLocator, AWithheldServiceIsNotThere) {
    SimulatedHost host(manualOptions());
    // Withholding works by interface id and leaves the other services in place. offerService()
    // undoes it.
    host.withholdService(IUpdateHandler::iid);
    EXPECT_FALSE(lookup<IUpdateHandler>(host));
    EXPECT_TRUE(lookup<IIdleManager>(host));
    host.offerService(IUpdateHandler::iid);
    EXPECT_TRUE(lookup<IUpdateHandler>(host));
}

TEST(HostUpdateHandler, AttachesHostObjectsOnlyAndNotifiesOncePerChange) {
    SimulatedHost host(manualOptions());
    auto updates = lookup<IUpdateHandler>(host);
    CountingDependent dependent;
    IHostObject* transport = lookup<IHostObjectRoot>(host)->findObject("Transport", 0);
    ASSERT_NE(transport, nullptr);
    FUnknown* record = transport->findMember("record");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(updates->attachDependent(record, &dependent), kResultOk);
    EXPECT_EQ(updates->attachDependent(record, &dependent), kResultFalse);
    // The dependent itself is passed as the object to watch. It is a valid object, but not one of
    // the host's, so it is refused.
    EXPECT_EQ(updates->attachDependent(&dependent, &dependent), kInvalidArgument) << "not a host object";
    EXPECT_EQ(updates->attachDependent(nullptr, &dependent), kInvalidArgument);
    EXPECT_EQ(updates->attachDependent(record, nullptr), kInvalidArgument);
    // Of the five attempts only the first made an entry. The duplicate and the three invalid calls
    // must leave none.
    EXPECT_EQ(host.registrations().dependents, 1u);

    // The command sets the record parameter to 1, which gives one update. The dependent is handed
    // the parameter itself and can read the new value from it.
    host.runCommand("Transport", "Record");
    EXPECT_EQ(dependent.count(record), 1);
    EXPECT_EQ(queryAs<IHostParameter>(dependent.order[0])->intValue(), 1);

    EXPECT_EQ(updates->detachDependent(record, &dependent), kResultOk);
    EXPECT_EQ(updates->detachDependent(record, &dependent), kResultFalse);
    // Runs the command again with the dependent detached, so the count has to stay at 1.
    host.runCommand("Transport", "Record");
    EXPECT_EQ(dependent.count(record), 1);
}

// A dependent that detaches itself in its update: the others still hear.
class SelfDetaching : public CountingDependent {
public:
    // The update is counted first, then the entry is removed while the handler is still in the
    // middle of notifying.
    void update(FUnknown* changed, int32_t message) override {
        CountingDependent::update(changed, message);
        handler->detachDependent(changed, this);
    }
    // Borrowed. It must be set before the first update, which uses it without a null check.
    IUpdateHandler* handler = nullptr;
};

TEST(HostUpdateHandler, ADependentMayDetachDuringItsUpdate) {
    SimulatedHost host(manualOptions());
    auto updates = lookup<IUpdateHandler>(host);
    SelfDetaching first;
    CountingDependent second;
    first.handler = updates.get();
    HostParameter* cycle = host.transport().parameter("cycle");
    // The self-detaching one is attached first, so its entry goes while the second still waits for
    // its update. A handler that walked its live list could skip the second here.
    updates->attachDependent(cycle, &first);
    updates->attachDependent(cycle, &second);
    host.runCommand("Transport", "Cycle");
    host.runCommand("Transport", "Cycle");
    // Two commands change the parameter twice: the first dependent hears only the first change,
    // the second hears both.
    EXPECT_EQ(first.total(), 1);
    EXPECT_EQ(second.total(), 2);
    // The dependent lives on this stack and ends before the host does, so its entry is taken out
    // first. The other one has already removed itself.
    updates->detachDependent(cycle, &second);
}

TEST(HostObjectRoot, FindsTheTopLevelObjectsByExactName) {
    SimulatedHost host(manualOptions());
    auto root = lookup<IHostObjectRoot>(host);
    EXPECT_EQ(root->findObject("Transport", 0), host.transport().object());
    EXPECT_EQ(root->findObject("QMX Mixer", 0), host.mixer().object());
    // Only the case of the first letter differs, and that is enough for the name not to match.
    EXPECT_EQ(root->findObject("transport", 0), nullptr);
    EXPECT_EQ(root->findObject(nullptr, 0), nullptr);
    // The recording service is a host object as well, and its values are reached as parameters by
    // member name.
    auto recording = queryAs<IHostObject>(lookup<IRecordingService>(host).get());
    ASSERT_TRUE(recording);
    for (const char* name : {"remainingRecordTime", "recordingTime", "recordingTimeTotal", "recordLocked"})
        EXPECT_TRUE(queryAs<IHostParameter>(recording->findMember(name))) << name;
}

TEST(HostPosition, LocatesPrintTheirEffect) {
    SimulatedHost host(manualOptions());
    host.start();
    auto position = lookup<IPositionService>(host);
    EXPECT_TRUE(position->isActive());
    EXPECT_EQ(position->locateToMarker(30.0), kResultOk);
    EXPECT_EQ(position->currentPosition(), 30.0);
    EXPECT_EQ(position->locateToTime(12.0), kResultOk);
    // A negative time is refused: the position stays at 12.0 and no effect line is printed.
    EXPECT_EQ(position->locateToTime(-2.0), kInvalidArgument);
    EXPECT_EQ(position->currentPosition(), 12.0);
    EXPECT_EQ(host.effects().lines(),
              (std::vector<std::string>{"host: ready", "host: locate marker 30.000", "host: locate time 12.000"}));
}

TEST(HostCommands, RunByNameWithTheirEffectFirst) {
    // The host is not started here, so the log holds no "host: ready" line, and commands run all
    // the same.
    SimulatedHost host(manualOptions());
    auto commands = lookup<ICommandService>(host);
    EXPECT_EQ(commands->executeCommand("Transport", "Record"), kResultOk);
    EXPECT_TRUE(host.transport().recording());
    EXPECT_EQ(commands->executeCommand("Transport", "Jump"), kResultFalse);
    // A null category is an invalid argument and leaves no line, whereas the unknown name above is
    // logged and answered with false.
    EXPECT_EQ(commands->executeCommand(nullptr, "Record"), kInvalidArgument);
    EXPECT_EQ(host.effects().lines(), (std::vector<std::string>{"host: command \"Transport\" \"Record\"",
                                                                "host: unknown command \"Transport\" \"Jump\""}));
}

// The host's side of a string object: IStringResult and IString.
class TextObject : public IStringResult, public IString {
public:
    // With answersString false the object still answers IStringResult but denies IString, which
    // lets a test see how the host copes with half a string object.
    explicit TextObject(std::string text, bool answersString = true)
        : text_(std::move(text)), answersString_(answersString) {}
    // The class has two interface bases, each at its own address inside the object. The casts
    // choose the right one before the pointer becomes void*.
    tresult queryInterface(const uint8_t* interfaceId, void** object) override {
        if (tuidEqual(interfaceId, IStringResult::iid.data()))
            *object = static_cast<IStringResult*>(this);
        else if (answersString_ && tuidEqual(interfaceId, IString::iid.data()))
            *object = static_cast<IString*>(this);
        else {
            *object = nullptr;
            return kNoInterface;
        }
        // Counted only on success, as the caller must release only what it was given.
        ++references;
        return kResultOk;
    }
    uint32_t addRef() override { return static_cast<uint32_t>(++references); }
    uint32_t release() override { return static_cast<uint32_t>(--references); }
    void setText(const char* text) override { text_ = text ? text : ""; }
    void setNarrowText(const char* text) override { setText(text); }
    void setWideText(const char16_t* text) override { text_ = utf16ToUtf8(terminatedUtf16(text)); }
    const char* getNarrowText() override { return text_.c_str(); }
    // Wide text is not kept: isWideText() says false, and the narrow text is the one that counts.
    const char16_t* getWideText() override { return u""; }
    void adoptBuffer(void*, bool) override {}
    bool isWideText() override { return false; }
    const std::string& text() const { return text_; }
    // Starts at 1 for the test's own hold, and nothing is deleted at 0, since the objects live on
    // the stack. Back at 1 after a call means the host has released everything it asked for.
    int references = 1;

private:
    std::string text_;
    bool answersString_;
};

TEST(HostSettings, TheKeyBecomesTheValue) {
    SimulatedHost host(manualOptions());
    auto settings = lookup<IHostSettings>(host);
    // One object carries the key in and the value out: "MultiTrackMode" goes in and "StereoMode"
    // comes back in its place.
    TextObject known("MultiTrackMode");
    EXPECT_EQ(settings->readSetting(&known), kResultOk);
    EXPECT_EQ(known.text(), "StereoMode");
    EXPECT_EQ(known.references, 1) << "the host released what it asked for";
    // The settings can be changed while the host runs, and the next read has to see the new value.
    host.settings()["MultiTrackMode"] = "MonoMode";
    TextObject again("MultiTrackMode");
    settings->readSetting(&again);
    EXPECT_EQ(again.text(), "MonoMode");
    TextObject unknown("NoSuchKey");
    EXPECT_EQ(settings->readSetting(&unknown), kResultFalse);
    // An unknown key leaves the text as it was, so a caller has to look at the result and not at
    // the text.
    EXPECT_EQ(unknown.text(), "NoSuchKey");
    // Without IString the host can't get at the key, so this is an invalid argument and not an
    // unknown key.
    TextObject mute("MultiTrackMode", false);
    EXPECT_EQ(settings->readSetting(&mute), kInvalidArgument);
    EXPECT_EQ(settings->readSetting(nullptr), kInvalidArgument);
}

} // namespace
} // namespace Quillet::testing_support::host_tests
