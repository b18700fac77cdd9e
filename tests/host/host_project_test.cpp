// The project: elements, module-side edits through contexts and the edit
// service, commits and their notifications, host-side edits, closing.
#include <gtest/gtest.h>
#include <cstdlib>
#include "tests/host/host_test_support.h"

namespace Quillet::testing_support::host_tests {
namespace {

// Reads an element's name through the interface a module would use and returns it as UTF-8, so
// that tests can compare it with plain literals after an edit. The buffer starts zeroed, so a call
// that writes nothing gives an empty name.
std::string nameOf(IHostElement* element) {
    char16_t buffer[64] = {};
    element->elementName(buffer, 64);
    return utf16ToUtf8(buffer);
}

// Sets up a started host with a fake module in it. Tests edit elements through a context and the
// edit service, then look in two places: the host's effect log for what was printed, and the
// fake's recorded calls for what was reported.
struct ProjectFixture : ::testing::Test {
    SimulatedHost host{manualOptions()};
    FakeHandle fake;
    IHostProject* project = nullptr;
    // Members are destroyed in reverse order, so this pointer and edits give up their references
    // while the host still exists.
    FInterfacePtr<IHostElement> projectElement;
    FInterfacePtr<IEditService> edits;

    void SetUp() override {
        // The fake has to be in the host before start(), because the project it is told about at
        // that point is the one the next lines take from it.
        ASSERT_EQ(fake.runIn(host), kResultOk);
        host.start();
        project = fake->openProject;
        ASSERT_NE(project, nullptr);
        projectElement = queryAs<IHostElement>(project);
        edits = lookup<IEditService>(host);
        ASSERT_TRUE(projectElement && edits);
    }
    // The helpers stop the test program when the host lacks what they
    // reach: every test below needs it.
    template <class T>
    static T* present(T* object) {
        // A fatal gtest assertion can only be used in a function that returns void, so a helper
        // that returns a pointer has to end the program some other way.
        if (!object)
            std::abort();
        return object;
    }
    IHostEditContext* context() { return present(project->editContext(0)); }
    // Markers are edited through a context of their own, reached by resolving the marker container
    // from the project's context. The project's context is a different object.
    IHostEditContext* markerContext() { return present(context()->resolveContext(project->markerContainer())); }
    IHostElement* track(int32_t index) { return present(present(projectElement->elements())->itemAt(index)); }
    // The list is borrowed: the local container pointer gives up its reference on return.
    IHostList* markerList() {
        auto container = queryAs<IHostElement>(project->markerContainer());
        return present(present(container.get())->elements());
    }
};

TEST_F(ProjectFixture, TheDemoProjectHasTracksAndNumberedMarkers) {
    EXPECT_TRUE(projectElement->isKind("project"));
    EXPECT_EQ(projectElement->elementKind(), kElementProject);
    IHostList* tracks = projectElement->elements();
    // 24 audio tracks and then 2 MIDI tracks. Indexes start at 0 and names at 1, so index 2 is
    // "Audio 3" and index 25 is "MIDI 2".
    ASSERT_EQ(tracks->itemCount(), 26);
    int audio = 0;
    for (int32_t i = 0; i < tracks->itemCount(); ++i) {
        IHostElement* t = tracks->itemAt(i);
        EXPECT_TRUE(t->isKind("track"));
        EXPECT_EQ(t->elementKind(), kElementTrack);
        audio += t->isKind("audio") ? 1 : 0;
    }
    EXPECT_EQ(audio, 24);
    EXPECT_EQ(nameOf(track(2)), "Audio 3");
    EXPECT_EQ(nameOf(track(25)), "MIDI 2");
    EXPECT_FALSE(track(25)->isKind("audio"));
    // Index 26 is one past the last track and must give null.
    EXPECT_EQ(tracks->itemAt(26), nullptr);
    EXPECT_EQ(queryAs<IHostTrack>(track(1))->trackColour(), 0xFFE87000u);

    auto container = queryAs<IHostElement>(project->markerContainer());
    EXPECT_EQ(container->elementKind(), kElementMarkerContainer);
    IHostList* markers = container->elements();
    ASSERT_EQ(markers->itemCount(), 8);
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_TRUE(markers->itemAt(i)->isKind("marker"));
        // In the demo the numbers run in position order, so index i holds number i + 1. This stops
        // being true once markers are added or moved.
        EXPECT_EQ(queryAs<IHostMarker>(markers->itemAt(i))->markerNumber(), i + 1);
    }
    EXPECT_EQ(nameOf(markers->itemAt(2)), "Chorus 1");
    EXPECT_DOUBLE_EQ(markers->itemAt(2)->elementPosition(markerContext()), 45.0);
}

TEST_F(ProjectFixture, TrackEditsPrintTheirEffectAndReportOnCommit) {
    IHostElement* third = track(2);
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(third->setElementName(context(), u"Vox", edits.get()), kResultOk);
    // The colour is printed in the effect line as eight hex digits, so the leading FF has to
    // appear there too.
    ASSERT_EQ(queryAs<IHostTrack>(third)->setTrackColour(context(), 0xFFE87000, edits.get()), kResultOk);
    EXPECT_EQ(nameOf(third), "Vox") << "visible at once";
    EXPECT_TRUE(fake->callsStartingWith("projectChanged").empty()) << "reported only on commit";
    ASSERT_EQ(edits->commitEdits(project, 0), kResultOk);

    // Each edit has its own effect line in the order of the calls, with the commit last. The
    // effects are not merged, unlike the notifications checked below.
    EXPECT_EQ(host.effects().lines(), (std::vector<std::string>{"host: ready", "host: rename track 3 \"Vox\"",
                                                                "host: colour track 3 #FFE87000", "host: commit"}));
    // projectChanged first, then one editPerformed for the one track edited twice.
    const auto& calls = fake->calls;
    const auto changed = std::find(calls.begin(), calls.end(), "projectChanged 1");
    ASSERT_NE(changed, calls.end());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "editPerformed"), 1);
    EXPECT_EQ(*(changed + 1), "editPerformed");
    ASSERT_EQ(fake->editedObjects.size(), 1u);
    // The recorded object is asked for the same interface as the track before the pointers are
    // compared, since two interfaces of one object may have different addresses.
    EXPECT_EQ(queryAs<IHostElement>(fake->editedObjects[0]).get(), third);

    // A commit with nothing edited reports nothing.
    ASSERT_EQ(edits->commitEdits(project, 0), kResultOk);
    // Still 1 from the first commit: a commit uses up the pending edits, so the second has nothing
    // to report.
    EXPECT_EQ(fake->editedObjects.size(), 1u);
}

TEST_F(ProjectFixture, ChangesWithoutAValidContextOrEditServiceChangeNothing) {
    IHostElement* first = track(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->setElementName(nullptr, u"X", edits.get()), kInvalidArgument);
    EXPECT_EQ(first->setElementName(context(), u"X", nullptr), kInvalidArgument);
    // The project's own context is no edit service.
    EXPECT_EQ(first->setElementName(context(), u"X", reinterpret_cast<IEditService*>(context())), kInvalidArgument);
    EXPECT_EQ(queryAs<IHostTrack>(first)->setTrackColour(nullptr, 1, edits.get()), kInvalidArgument);
    // The context and the service are both valid here. The call fails because a track has no
    // position to set, hence a different code from the calls above.
    EXPECT_EQ(first->setElementPosition(context(), 3.0, edits.get()), kNotImplemented);
    EXPECT_EQ(nameOf(first), "Audio 1");
    EXPECT_EQ(edits->commitEdits(nullptr, 0), kInvalidArgument);
    // Only the line from the start is there, so none of the refused calls printed an effect.
    EXPECT_EQ(host.effects().lines(), std::vector<std::string>{"host: ready"});
}

TEST_F(ProjectFixture, ANewMarkerIsPreparedAddedAndNumbered) {
    // Looking up this interface makes a new marker that belongs to no project yet. Its number
    // stays 0 until it is added.
    auto marker = lookup<IHostMarker>(host);
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->markerNumber(), 0);
    auto element = queryAs<IHostElement>(marker.get());
    IHostEditContext* ctx = markerContext();
    ASSERT_NE(ctx, nullptr);
    EXPECT_NE(ctx, context());
    ASSERT_EQ(element->setElementName(ctx, u"Chorus", edits.get()), kResultOk);
    ASSERT_EQ(element->setElementPosition(ctx, 12.5, edits.get()), kResultOk);
    // A negative position is refused and the earlier 12.5 stays, as the effect line and the list
    // show further down.
    EXPECT_EQ(element->setElementPosition(ctx, -1.0, edits.get()), kInvalidArgument);
    EXPECT_EQ(host.effects().lines().size(), 1u) << "preparing prints nothing";
    ASSERT_EQ(edits->addMarker(ctx, marker.get()), kResultOk);
    EXPECT_EQ(edits->addMarker(ctx, marker.get()), kInvalidArgument) << "added once only";
    ASSERT_EQ(edits->commitEdits(project, 0), kResultOk);

    // The name and position set beforehand come out together in one line, with the position to
    // three decimals.
    EXPECT_TRUE(host.effects().contains("add marker \"Chorus\" at 12.500"));
    EXPECT_EQ(marker->markerNumber(), 9);
    ASSERT_EQ(markerList()->itemCount(), 9);
    // The list must hold the very object the module prepared, not a copy, so the pointers are
    // compared.
    EXPECT_EQ(markerList()->itemAt(1), element.get()) << "takes its place by position, after Intro at 10 s";
    ASSERT_EQ(fake->editedObjects.size(), 1u);
    EXPECT_EQ(queryAs<IHostElement>(fake->editedObjects[0])->elementKind(), kElementMarker);
    EXPECT_EQ(host.project()->markerPositions()[1], 12.5);
}

TEST_F(ProjectFixture, ContextsResolveOnlyForThisProject) {
    IHostEditContext* own = context();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->resolveContext(nullptr), nullptr);
    // A track is edited through the project's own context, so resolving it gives the same pointer
    // back. The mixer belongs to the host but not to the project, and a marker not yet added
    // belongs to no project: both give null.
    EXPECT_EQ(own->resolveContext(track(0)), own);
    EXPECT_EQ(own->resolveContext(host.mixer().object()->unknown()), nullptr);
    auto loose = lookup<IHostMarker>(host);
    EXPECT_EQ(own->resolveContext(loose.get()), nullptr);
}

TEST_F(ProjectFixture, HostSideMarkerEditsNotifyAndRenumber) {
    HostProject* own = host.project();
    EXPECT_EQ(own->addMarker(70.0, u"Solo"), 9);
    EXPECT_EQ(own->removeMarker(2), true);
    // Number 2 is already gone, so the second removal fails and, by the count below, sends no
    // notification.
    EXPECT_FALSE(own->removeMarker(2));
    EXPECT_EQ(own->addMarker(80.0, u"Coda"), 10) << "numbers are not reused";
    // One notification for each of the three changes that succeeded, with no commit: edits made by
    // the host itself are reported at once.
    EXPECT_EQ(std::count(fake->calls.begin(), fake->calls.end(), "projectChanged 1"), 3);
    ASSERT_EQ(fake->editedObjects.size(), 3u);
    // The second change was the removal. It is reported on the container, since the marker is no
    // longer in the project.
    EXPECT_EQ(queryAs<IHostElement>(fake->editedObjects[1])->elementKind(), kElementMarkerContainer);
    // 8 from the demo, plus 1, minus 1, plus 1.
    EXPECT_EQ(markerList()->itemCount(), 9);
    // Tracks are named here by number from 1, while track() takes an index from 0: number 4 is
    // index 3.
    EXPECT_TRUE(own->renameTrack(4, u"Bass"));
    EXPECT_EQ(nameOf(track(3)), "Bass");
    EXPECT_EQ(host.effects().lines().size(), 1u) << "the host's own edits print no effect";
}

TEST_F(ProjectFixture, ClosingTellsReceiversAndInvalidatesContexts) {
    IHostEditContext* ctx = context();
    IHostElement* first = track(0);
    ASSERT_NE(first, nullptr);
    FInterfacePtr<IHostElement> keptTrack(first);
    // The extra reference keeps the track object alive past the close, for the late edit below.
    first->addRef();
    ASSERT_EQ(project->addStorageNotification(fake.get()), kResultOk);
    // Adding the same receiver twice is answered with false and keeps one entry, which is why the
    // save below reaches it only once.
    EXPECT_EQ(project->addStorageNotification(fake.get()), kResultFalse);
    ASSERT_TRUE(host.saveProject());
    EXPECT_EQ(fake->callsStartingWith("projectSaved").size(), 1u);
    EXPECT_EQ(fake->callsStartingWith("projectStored").size(), 1u);

    // A receiver can hold the project open: while the fake objects, closeProject() gives up and
    // returns false.
    fake->keepProjectOpen = true;
    EXPECT_FALSE(host.closeProject());
    fake->keepProjectOpen = false;
    // Taken off before the close, because a receiver still attached then is noted as a leftover.
    ASSERT_EQ(project->removeStorageNotification(fake.get()), kResultOk);
    ASSERT_TRUE(host.closeProject());
    EXPECT_EQ(fake->openProject, nullptr);
    EXPECT_EQ(host.project(), nullptr);
    // Both the track and the context come from the closed project. The track object still exists,
    // but the edit has to be refused.
    EXPECT_EQ(keptTrack->setElementName(ctx, u"Late", edits.get()), kInvalidArgument);
    auto position = lookup<IPositionService>(host);
    EXPECT_FALSE(position->isActive());
    // -1.0 stands for no position when no project is open. It can't be mistaken for a real one, as
    // negative positions are refused elsewhere.
    EXPECT_EQ(position->currentPosition(), -1.0);
    EXPECT_EQ(position->locateToTime(3.0), kResultFalse);

    ASSERT_TRUE(host.openProject());
    EXPECT_NE(fake->openProject, nullptr);
    EXPECT_NE(fake->openProject, project) << "a new project object";
    // The position service obtained while no project was open works again with the new one, so a
    // module need not look it up a second time.
    EXPECT_TRUE(position->isActive());
}

TEST_F(ProjectFixture, AStorageReceiverLeftAfterCloseIsALeftover) {
    ASSERT_EQ(project->addStorageNotification(fake.get()), kResultOk);
    ASSERT_TRUE(host.closeProject());
    // The leftover is noted by the close itself, without waiting for the host's shutdown.
    ASSERT_EQ(host.leftovers().size(), 1u);
    EXPECT_EQ(host.leftovers()[0].rfind("left attached: storage notification ", 0), 0u);
}

} // namespace
} // namespace Quillet::testing_support::host_tests
