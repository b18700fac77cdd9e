// One call of every builder of the message list with valid arguments of its
// form, written from the list: the protocol tests check that each reaches
// its own hook, and the fuzz seeds take a frame of every message from it.
#pragma once
#include <cstdint>

#include "protocol/kx_message_handler.h"
#include "protocol/message_catalogue.h"

namespace Quillet::testing_support::protocol_tests {

// The arguments of one sample call per form.
struct BuilderSamples {
    int32_t levels[2] = {5, 127};
    int32_t stereo[1] = {64};
    TrackRequestQueue tracks = TrackRequestQueue(2);
    ColourEntryQueue colours = {{1, 255, 0, 7}};
    MarkerRecordQueue markers = MarkerRecordQueue(1);
};

// clang-format off
#define KX_SAMPLE_ARGS_None ()
#define KX_SAMPLE_ARGS_Control (control)
#define KX_SAMPLE_ARGS_SevenBitValue (64)
#define KX_SAMPLE_ARGS_Number (100)
#define KX_SAMPLE_ARGS_Text ("1:02", 4)
#define KX_SAMPLE_ARGS_TextAndNumber ("0:00:01.000", 11, 1000)
#define KX_SAMPLE_ARGS_PeerValues (0, 30, 0, 0)
#define KX_SAMPLE_ARGS_NumberedTitle (5, "Title", 5)
#define KX_SAMPLE_ARGS_TrackList (&s.tracks)
#define KX_SAMPLE_ARGS_ColourTable (&s.colours)
#define KX_SAMPLE_ARGS_MeterLevels (s.levels, s.levels, 2, s.stereo, s.stereo, 1)
#define KX_SAMPLE_ARGS_MarkerList (&s.markers)
#define KX_SAMPLE_ARGS_MarkerListWide (&s.markers)
// clang-format on

// Whether the message has a builder.
inline bool hasBuilder(Message message) { return messageRow(message).hasBuilder; }

// Calls the builder of message (for category 2, for control) once with the
// sample arguments of its form; false for a message without a builder.
inline bool sendSample(KXMessageHandler& handler, Message message, ControlIndex control = ControlIndex::Record) {
    BuilderSamples s;
    switch (message) {
#define KX_SAMPLE_CASE(Name, category, subCategory, command, Form, Check, Builder, ...)                                \
    case Message::Name:                                                                                                \
        KX_IF_BUILDER(Builder, return handler.send##Name KX_LIST_CAT(KX_SAMPLE_ARGS_, Form);)                          \
        break;
        KX_MESSAGE_LIST(KX_SAMPLE_CASE)
#undef KX_SAMPLE_CASE
    }
    (void)s;
    (void)control;
    return false;
}

} // namespace Quillet::testing_support::protocol_tests
