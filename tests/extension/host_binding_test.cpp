// Accepting the host, registering and binding, and leaving nothing behind.
#include <gtest/gtest.h>

#include <new>

#include "extension/host_acceptance.h"
#include "tests/extension/extension_fixture.h"

namespace Quillet::testing_support::extension_tests {
namespace {

// Either text may be null, and such a host must be refused.
struct VersionCase {
    const char* name;
    const char* version;
    bool accepted;
};

class HostAcceptance : public ::testing::TestWithParam<VersionCase> {};

TEST_P(HostAcceptance, NameAndVersionDecide) {
    const VersionCase& c = GetParam();
    EXPECT_EQ(isAcceptedHost(c.name, c.version), c.accepted) << c.name << " / " << c.version;
}

// The major and minor numbers are needed but the patch is not: "Version 1.0" passes and "Version
// 1" fails. Spaces and a plus sign before a number are allowed. The product name and the word
// "Version" must match exactly, down to case and a trailing space. A major number too large for 32
// bits still has to count as new enough.
INSTANTIATE_TEST_SUITE_P(
    Texts, HostAcceptance,
    ::testing::Values(
        VersionCase{"Torvik Live", "Version 1.0.0", true}, VersionCase{"Torvik Live", "Version 2.0.0", true},
        VersionCase{"Torvik Live", "Version 1.5.3", true}, VersionCase{"Torvik Live", "Version 1.0", true},
        VersionCase{"Torvik Live", "Version  +1.0.7", true}, VersionCase{"Torvik Live", "Version 0.9.9", false},
        VersionCase{"Torvik Live", "Version 1", false}, VersionCase{"Torvik Live", "1.0.0", false},
        VersionCase{"Torvik Live", "version 1.0.0", false}, VersionCase{"Torvik Live", "Version -1.5.0", false},
        VersionCase{"Torvik Live", "Version 99999999999.0.0", true}, VersionCase{"Torvik live", "Version 1.0.0", false},
        VersionCase{"Torvik Live ", "Version 1.0.0", false}, VersionCase{"Other Host", "Version 9.0.0", false},
        VersionCase{nullptr, "Version 1.0.0", false}, VersionCase{"Torvik Live", nullptr, false}));

// Reading ends at the first number that fails, so "3.x" gives 3, -1, -1. Blanks and tabs before a
// number are skipped, and text after the patch number is ignored.
TEST(HostVersion, NumbersNotReadStayMinusOne) {
    const HostVersion partial = readHostVersion("Version 3.x");
    EXPECT_EQ(partial.major, 3);
    EXPECT_EQ(partial.minor, -1);
    EXPECT_EQ(partial.patch, -1);
    const HostVersion full = readHostVersion("Version 1.\t2. 3 beta");
    EXPECT_EQ(full.major, 1);
    EXPECT_EQ(full.minor, 2);
    EXPECT_EQ(full.patch, 3);
}

// Tests that build their own SimulatedHost leave the fixture's host null, so TearDown does not
// shut theirs down and they must do it themselves.
class HostBinding : public ExtensionTest {};

// A refused host: the extension tells the host so and leaves nothing
// registered, even before terminate.
TEST_F(HostBinding, RefusedHostKeepsNothingRegistered) {
    // The first version is readable but too low; the second lacks the leading word.
    for (const char* version : {"Version 0.9.9", "1.0.0"}) {
        HostOptions options = defaultOptions();
        options.productVersion = version;
        SimulatedHost refusing(options);
        // The factory returns a plain FUnknown. The cast goes by way of IPluginBase because the
        // class has several interface bases, and a direct cast down from FUnknown would be
        // ambiguous.
        KX_Qel* made = static_cast<KX_Qel*>(static_cast<IPluginBase*>(createExtensionInstance(nullptr)));
        // A second reference keeps the object alive for the checks; the two releases below match
        // it and the one from creation.
        made->addRef();
        EXPECT_EQ(made->initialize(refusing.context()), kResultFalse) << version;
        // Counted before terminate, so the failed initialize itself must have cleaned up.
        EXPECT_EQ(refusing.registrations().total(), 0u) << version;
        made->terminate();
        made->release();
        made->release();
        refusing.shutdown();
        EXPECT_TRUE(refusing.leftovers().empty()) << version;
    }
}

TEST_F(HostBinding, HostWithoutUpdateHandlerIsRefusedAfterRegisteringAndUnregistering) {
    SimulatedHost refusing(defaultOptions());
    refusing.withholdService(IUpdateHandler::iid);
    KX_Qel* made = static_cast<KX_Qel*>(static_cast<IPluginBase*>(createExtensionInstance(nullptr)));
    EXPECT_EQ(made->initialize(refusing.context()), kResultFalse);
    EXPECT_EQ(refusing.registrations().total(), 0u);
    // The failed attempt must not leave a half-made binding behind either.
    EXPECT_EQ(made->view().parameters[0], nullptr);
    // The locator stays; a later initialize in a complete host binds.
    refusing.offerService(IUpdateHandler::iid);
    // With a null context, success can only come from the locator kept from the first call.
    EXPECT_EQ(made->initialize(nullptr), kResultOk);
    EXPECT_NE(made->view().parameters[0], nullptr);
    EXPECT_GT(refusing.registrations().dependents, 0u);
    made->terminate();
    EXPECT_EQ(refusing.registrations().total(), 0u);
    made->release();
    refusing.shutdown();
    EXPECT_TRUE(refusing.leftovers().empty());
}

// Passes everything on to the host's locator, except that looking one
// service up runs out of memory.
class FailingLocator final : public IHostServiceLocator {
public:
    // Keeps the host's locator without taking a reference, so the caller must hold one for as long
    // as this object is used.
    FailingLocator(IHostServiceLocator* host, const TuidBytes& failing) : host_(host), failing_(failing) {}
    tresult queryInterface(const uint8_t* interfaceId, void** object) override {
        // Answers these two with itself, so that asking it for the locator does not lead past it
        // to the real one and its working lookup.
        if (tuidEqual(interfaceId, IHostServiceLocator::iid.data()) || tuidEqual(interfaceId, FUnknown::iid.data())) {
            *object = static_cast<IHostServiceLocator*>(this);
            addRef();
            return kResultOk;
        }
        return host_->queryInterface(interfaceId, object);
    }
    uint32_t addRef() override { return ++references; }
    // Only counts and does not delete, as the object lives on the test's stack. The count starts
    // at 1, so balanced use ends at 1 again.
    uint32_t release() override { return --references; }
    // Throws out of an interface call; the test expects initialize to turn that into kResultFalse,
    // so the exception must not escape it.
    tresult lookupService(const uint8_t* serviceId, void** object) override {
        if (tuidEqual(serviceId, failing_.data()))
            throw std::bad_alloc();
        return host_->lookupService(serviceId, object);
    }
    uint32_t references = 1;

private:
    IHostServiceLocator* host_;
    TuidBytes failing_;
};

TEST_F(HostBinding, ABindThatFailsAfterRegisteringLeavesNothingRegisteredAtTheLastRelease) {
    SimulatedHost strict(defaultOptions());
    void* found = nullptr;
    // This adds a reference to the host's locator. It is given back only after the failing locator
    // is gone, and before the host shuts down and lists its leftovers.
    ASSERT_EQ(strict.context()->queryInterface(IHostServiceLocator::iid.data(), &found), kResultOk);
    auto* hostLocator = static_cast<IHostServiceLocator*>(found);
    {
        // The receivers are registered by then; the binding of the host
        // objects runs out of memory.
        FailingLocator failing(hostLocator, IHostObjectRoot::iid);
        KX_Qel* made = static_cast<KX_Qel*>(static_cast<IPluginBase*>(createExtensionInstance(nullptr)));
        EXPECT_EQ(made->initialize(&failing), kResultFalse);
        made->release(); // no terminate
        EXPECT_EQ(strict.registrations().total(), 0u) << "the host keeps pointers to a freed extension";
        // Read after the extension's last release: whatever references it took on the locator,
        // also through queryInterface, must have been returned by then.
        EXPECT_EQ(failing.references, 1u);
    }
    hostLocator->release();
    strict.shutdown();
    // GoogleTest evaluates the streamed text only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(strict.leftovers().empty()) << strict.leftovers().front();
}

TEST_F(HostBinding, AcceptedHostBindsEveryParameterAndTerminateLeavesNothing) {
    HostOptions options = defaultOptions();
    options.announceMixer = false; // so that the mixer's first change comes from the test
    startHost(options);
    for (int32_t i = 0; i <= ParameterIndex::kRecordLocked; ++i)
        EXPECT_NE(extension->view().parameters[static_cast<size_t>(i)], nullptr) << "index " << i;
    EXPECT_NE(extension->view().mixer, nullptr);
    EXPECT_EQ(extension->view().colours[0], 0xFF0000F8u);
    EXPECT_EQ(extension->view().colours[9], 0xFFE87000u);
    EXPECT_EQ(extension->view().colours[126], 0xFFE00000u);
    const RegistrationCounts counts = host->registrations();
    EXPECT_EQ(counts.transportDisplays, 1u);
    EXPECT_EQ(counts.transportSlaves, 1u);
    EXPECT_EQ(counts.storageNotifications, 1u);
    // Meters are bound at the mixer's first change.
    EXPECT_EQ(extension->view().parameters[ParameterIndex::kPrimaryMeters], nullptr);
    // Nothing is pumped between this call and the next check, so the meters must be bound within
    // the change notification itself, not in a later idle pass.
    host->mixer().setChannelCount(8);
    EXPECT_NE(extension->view().parameters[ParameterIndex::kPrimaryMeters], nullptr);

    linkConsole();
    // Shut down with the console still linked, so the leftovers also cover a live connection.
    // TearDown calls shutdown on this host once more, which it has to bear.
    shutDownHost();
    EXPECT_TRUE(host->leftovers().empty()) << host->leftovers().front();
}

TEST_F(HostBinding, QueryInterfaceAnswersTheHostFacingPartsOnly) {
    startHost();
    struct Case {
        const TuidBytes* iid;
        bool answered;
    };
    // The storage, slave and display interfaces are refused although the host counts one
    // registration of each once the extension is bound; those receivers cannot be reached by
    // asking the extension.
    const Case cases[] = {{&FUnknown::iid, true},
                          {&IPluginBase::iid, true},
                          {&IProjectNotification::iid, true},
                          {&IProjectNotification2::iid, true},
                          {&IProjectNotification3::iid, true},
                          {&IIdleHandler::iid, true},
                          {&IDependent::iid, true},
                          {&IProjectEditHook::iid, true},
                          {&IProjectStorageNotification::iid, false},
                          {&ITransportSlave::iid, false},
                          {&ITransportDisplay::iid, false},
                          {&IHostParameter::iid, false}};
    for (const Case& c : cases) {
        // Starts non-null so that a refusal has to write null; a pointer left untouched would fail
        // the second check.
        void* part = reinterpret_cast<void*>(1);
        const tresult result = extension->queryInterface(c.iid->data(), &part);
        EXPECT_EQ(result, c.answered ? kResultOk : kNoInterface);
        EXPECT_EQ(part != nullptr, c.answered);
        if (part != nullptr)
            static_cast<FUnknown*>(part)->release();
    }
    void* part = nullptr;
    ASSERT_EQ(extension->queryInterface(IIdleHandler::iid.data(), &part), kResultOk);
    // With several interface bases the parts have different addresses. The host casts the void
    // pointer straight to the interface it asked for, so it must be exactly that part.
    EXPECT_EQ(part, static_cast<IIdleHandler*>(extension));
    static_cast<IIdleHandler*>(part)->release();
    // A missing output pointer is an error even for an interface that would be answered.
    EXPECT_EQ(extension->queryInterface(IIdleHandler::iid.data(), nullptr), kInvalidArgument);
}

// With all 16 handler entries taken the extension stays detached and its
// frames go nowhere.
TEST_F(HostBinding, FullHandlerTableLeavesTheExtensionDetached) {
    testing_support::setConsolePortVariable("0");
    host = std::make_unique<SimulatedHost>(defaultOptions());
    // The reverse of startHost's order: the service has to exist first, so that its table can be
    // filled before the extension tries to attach.
    FUnknown* service = createServiceInstance(nullptr);
    ASSERT_EQ(host->addComponent(service, "VComPlus Qel"), kResultOk);
    struct Filler final : IVComPlusHandler {
        void onReceiveData(const uint8_t*, uint32_t, int32_t, uint8_t) override {}
        void onConnected(int32_t, uint8_t) override {}
    };
    // Sized once and not resized, because the service is given pointers to the elements. They are
    // detached at the end of the test, since the vector is destroyed before TearDown shuts the
    // host down.
    std::vector<Filler> fillers(VComPlus_Qel::kHandlerCount);
    for (Filler& f : fillers)
        ASSERT_TRUE(attachToConnectionService(&f));
    FUnknown* made = createExtensionInstance(nullptr);
    extension = static_cast<KX_Qel*>(static_cast<IPluginBase*>(made));
    ASSERT_EQ(host->addComponent(made, "Halvorn KX Extension"), kResultOk);
    // Idle passes in which a pending attach could still be tried. Afterwards attachPending must be
    // false: the extension has given up rather than waiting for a free entry.
    pump();
    pump();
    EXPECT_EQ(extension->service, nullptr);
    EXPECT_EQ(extension->handlerIndex, -1);
    EXPECT_FALSE(extension->view().attachPending);
    extension->onHello(); // linked: only the missing service refuses the frame
    EXPECT_FALSE(extension->sendHelloReply());
    for (Filler& f : fillers)
        detachFromConnectionService(&f);
}

} // namespace
} // namespace Quillet::testing_support::extension_tests
