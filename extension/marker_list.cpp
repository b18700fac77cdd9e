// The marker list: rebuilt from the project, its position texts rewritten
// when the time format changes, sent to the console in acknowledged pages,
// and the current marker worked out from the song position.
#include "base/host_lookup.h"
#include "extension/kx_qel.h"
#include "extension/time_conversion.h"
#include "protocol/list_readers.h"

namespace Quillet {

namespace {

constexpr int32_t kDefaultTimeFormat = kTimeFormatClock;
constexpr int32_t kNameUnits = 128;

// The marker's name as big-endian 16-bit units, at most 63 of them; returns
// the byte count.
int32_t wideMarkerName(IHostElement* element, char* out) {
    char16_t name[kNameUnits] = {};
    if (element->elementName(name, kNameUnits) != kResultOk)
        return 0;
    int32_t units = 0;
    while (units < kMaxWideNameUnits && name[units] != u'\0') {
        out[2 * units] = static_cast<char>(name[units] >> 8);
        out[2 * units + 1] = static_cast<char>(name[units] & 0xFF);
        ++units;
    }
    return 2 * units;
}

} // namespace

int32_t KX_Qel::markerTimeFormat() const {
    IHostParameter* format = parameters[ParameterIndex::kTimeFormat];
    return format != nullptr ? format->intValue() : kDefaultTimeFormat;
}

void KX_Qel::markerRebuildStep() {
    if (!markerState_.fields().rescanMarkersPending)
        return;

    // The elements are borrowed from the project: a host call below that
    // closes it (or terminates the extension) ends the walk, and the list
    // is rebuilt on the next call from whatever is open then.
    const uint32_t startedWith = projectGeneration_;
    std::vector<IHostElement*> found; // borrowed from the project
    IHostEditContext* context = nullptr;
    if (project != nullptr)
        collectProjectMarkers(found, context);

    markerState_.clearMarkers();
    if (!found.empty() && context != nullptr)
        addMarkerEntries(found, context, startedWith);
    if (projectGeneration_ != startedWith) {
        markerState_.clearMarkers();
        return;
    }
    markerState_.finishRescan();
}

void KX_Qel::collectProjectMarkers(std::vector<IHostElement*>& found, IHostEditContext*& context) {
    FInterfacePtr<IHostElement> container = queryHostInterface<IHostElement>(project->markerContainer());
    if (!container)
        return;
    if (IHostList* elements = container->elements()) {
        const int32_t count = elements->itemCount();
        for (int32_t i = 0; i < count; ++i) {
            IHostElement* element = elements->itemAt(i);
            if (element != nullptr && element->isKind("marker"))
                found.push_back(element);
        }
    }
    if (IHostEditContext* projectContext = project->editContext(0))
        context = projectContext->resolveContext(project->markerContainer());
}

void KX_Qel::addMarkerEntries(const std::vector<IHostElement*>& found, IHostEditContext* context,
                              uint32_t startedWith) {
    const int32_t format = markerTimeFormat();
    for (IHostElement* element : found) {
        if (projectGeneration_ != startedWith)
            break;
        FInterfacePtr<IHostMarker> marker = queryHostInterface<IHostMarker>(element);
        if (!marker)
            continue;
        MarkerEntry entry;
        entry.position = element->elementPosition(context);
        entry.record.number = marker->markerNumber() - 1;
        entry.record.positionTextLength = formatPosition(locator, entry.position, format, entry.record.positionText);
        entry.record.nameLength = wideMarkerName(element, entry.record.name);
        markerState_.addMarker(entry);
    }
}

void KX_Qel::markerTextRefreshStep() {
    if (!markerState_.fields().refreshMarkerTextsPending)
        return;
    const int32_t format = markerTimeFormat();
    markerState_.refreshTexts([this, format](double position, std::span<char, kTextCapacity> text) {
        return formatPosition(locator, position, format, text);
    });
}

void KX_Qel::markerSendStep() {
    // The pages leave through the builders of the link.
    class Pages final : public MarkerState::PageSink {
    public:
        explicit Pages(KX_Qel& extension) : extension_(extension) {}
        void listStart() override { extension_.sendMarkerListStart(); }
        void page(MarkerRecordQueue& records) override { extension_.sendMarkerListWide(&records); }

    private:
        KX_Qel& extension_;
    };
    Pages pages(*this);
    markerState_.sendStep(pages);
}

void KX_Qel::markerAckTimeoutStep(int32_t elapsed) { markerState_.advanceAckTimeout(elapsed); }

void KX_Qel::currentMarkerStep() {
    if (!markerState_.takeCheck())
        return;
    FInterfacePtr<IPositionService> position = lookupHostService<IPositionService>(locator);
    if (!position)
        return;
    switch (markerState_.checkCurrent(position->currentPosition())) {
    case MarkerState::CurrentReport::NoCurrent:
        sendNoCurrentMarker();
        break;
    case MarkerState::CurrentReport::Current:
        sendCurrentMarker(markerState_.fields().currentMarker);
        break;
    case MarkerState::CurrentReport::Unchanged:
        break;
    }
}

} // namespace Quillet
