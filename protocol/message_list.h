// The one list of console messages. Everything that names messages one by
// one is written from it: the Message enum and the key table
// (message_catalogue.h), the hooks and builders of KXMessageHandler with
// their dispatch and base behaviour (kx_message_handler.*), the check that
// the module replaces the hooks it acts on (module_hooks.h), the test
// handlers that record every hook, and through the key table the frame
// text, the fuzz dictionary and the dissector's table.
//
// KX_MESSAGE_LIST(X) calls X once per message, in class order (the order of
// the keys, of the hooks and of the builders):
//
//   X(Name, category, subCategory, command, Form, Check, Builder, Module)
//
//   Name     the message; its hook is on<Name>, its builder send<Name>.
//   category, subCategory, command
//            the key. A row of form Control stands for the 13 keys of the
//            controls j = 0..12, with sub-category subCategory + j; the rows
//            of one block (the same sub-category) take turns per control.
//   Form     the payload's layout; it fixes how the hook and the builder are
//            called (the KX_HOOK_KIND_ and KX_SEND_ macros below).
//   Check    what the base hook answers: Accept (true), Refuse (false) or
//            Shape (whether the payload has the layout).
//   Builder  HasBuilder, or NoBuilder for a message this end never sends.
//   Module   Acts when the module acts on the message with a hook of its
//            own, Base when the base hook serves it.
//
// Adding a message: one row here; then the protocol tests fail until the
// hand-written tables (tests/protocol/message_tables.h) name its key and its
// builder, the dissector's table check fails until kx.lua is rewritten with
// kx-dissector-table --update, and a row marked Acts does not compile until
// the module declares its hook. A new Form also needs its macros below, its
// builder in kx_message_handler.cpp, its shape in message_catalogue.*, its
// sample arguments in tests/protocol/builder_samples.h and its layout in the
// dissector.
#pragma once

// clang-format off
#define KX_MESSAGE_LIST(X)                                                                          \
    X(Hello,                0x00, 0x00, 0x00, None,           Accept, HasBuilder, Acts)              \
    X(HelloReply,           0x00, 0x40, 0x00, None,           Accept, HasBuilder, Base)              \
    X(TrackList,            0x01, 0x00, 0x00, TrackList,      Shape,  HasBuilder, Acts)              \
    X(ColourTable,          0x01, 0x01, 0x00, ColourTable,    Shape,  HasBuilder, Acts)              \
    X(ChannelCount,         0x01, 0x02, 0x00, SevenBitValue,  Shape,  HasBuilder, Base)              \
    X(NumberedTitle,        0x01, 0x03, 0x00, NumberedTitle,  Shape,  HasBuilder, Acts)              \
    X(TrackListRequest,     0x01, 0x40, 0x00, None,           Accept, HasBuilder, Base)              \
    X(ColourTableRequest,   0x01, 0x41, 0x00, None,           Accept, HasBuilder, Base)              \
    X(ChannelCountRequest,  0x01, 0x42, 0x00, None,           Accept, HasBuilder, Base)              \
    X(NumberedTitleRequest, 0x01, 0x43, 0x00, None,           Accept, NoBuilder,  Base)              \
    X(LampOff,              0x02, 0x00, 0x10, Control,        Accept, HasBuilder, Base)              \
    X(LampOn,               0x02, 0x00, 0x11, Control,        Accept, HasBuilder, Base)              \
    X(KeyRelease,           0x02, 0x40, 0x10, Control,        Accept, HasBuilder, Acts)              \
    X(KeyPress,             0x02, 0x40, 0x11, Control,        Accept, HasBuilder, Acts)              \
    X(MeterLevels,          0x03, 0x00, 0x00, MeterLevels,    Refuse, HasBuilder, Base)              \
    X(MeterRequest,         0x03, 0x40, 0x00, Number,         Shape,  HasBuilder, Acts)              \
    X(MeterReset,           0x03, 0x40, 0x10, None,           Accept, HasBuilder, Acts)              \
    X(MarkerList,           0x04, 0x00, 0x00, MarkerList,     Shape,  HasBuilder, Base)              \
    X(MarkerAck,            0x04, 0x00, 0x01, None,           Accept, HasBuilder, Acts)              \
    X(MarkerListWide,       0x04, 0x00, 0x0F, MarkerListWide, Shape,  HasBuilder, Base)              \
    X(MarkerListStart,      0x04, 0x00, 0x10, None,           Accept, HasBuilder, Base)              \
    X(CurrentMarker,        0x04, 0x01, 0x00, Number,         Shape,  HasBuilder, Base)              \
    X(NoCurrentMarker,      0x04, 0x01, 0x10, None,           Accept, HasBuilder, Base)              \
    X(CurrentMarkerRequest, 0x04, 0x41, 0x00, None,           Accept, HasBuilder, Base)              \
    X(LocateMarkerRelease,  0x04, 0x41, 0x10, None,           Accept, HasBuilder, Base)              \
    X(LocateMarker,         0x04, 0x41, 0x11, Number,         Shape,  HasBuilder, Acts)              \
    X(AddMarker,            0x04, 0x42, 0x21, Text,           Shape,  HasBuilder, Acts)              \
    X(TimeDisplay,          0x05, 0x00, 0x00, TextAndNumber,  Shape,  HasBuilder, Base)              \
    X(RemainingRecordTime,  0x05, 0x01, 0x00, Text,           Shape,  HasBuilder, Base)              \
    X(RecordingTime,        0x05, 0x02, 0x00, Text,           Shape,  HasBuilder, Base)              \
    X(RecordingTimeTotal,   0x05, 0x03, 0x00, Text,           Shape,  HasBuilder, Base)              \
    X(LocateTime,           0x05, 0x40, 0x11, Text,           Shape,  HasBuilder, Acts)              \
    X(TimeDisplayInterval,  0x05, 0x44, 0x11, Number,         Shape,  HasBuilder, Acts)              \
    X(PeerInfo,             0x06, 0x00, 0x00, PeerValues,     Shape,  HasBuilder, Base)              \
    X(PeerInfoRequest,      0x06, 0x40, 0x00, None,           Accept, NoBuilder,  Base)
// clang-format on

// How a form's hook is called: Plain without arguments, Payload with the
// payload bytes, Control with the control of a category-2 key.
#define KX_HOOK_KIND_None Plain
#define KX_HOOK_KIND_Control Control
#define KX_HOOK_KIND_SevenBitValue Payload
#define KX_HOOK_KIND_Number Payload
#define KX_HOOK_KIND_Text Payload
#define KX_HOOK_KIND_TextAndNumber Payload
#define KX_HOOK_KIND_PeerValues Payload
#define KX_HOOK_KIND_NumberedTitle Payload
#define KX_HOOK_KIND_TrackList Payload
#define KX_HOOK_KIND_ColourTable Payload
#define KX_HOOK_KIND_MeterLevels Payload
#define KX_HOOK_KIND_MarkerList Payload
#define KX_HOOK_KIND_MarkerListWide Payload

// A hook kind's parameters, its arguments when passed on, and the same
// arguments behind a comma (to follow other arguments).
#define KX_HOOK_PARAMS_Plain ()
#define KX_HOOK_PARAMS_Payload (const uint8_t* payload, uint32_t length)
#define KX_HOOK_PARAMS_Control (ControlIndex control)
#define KX_HOOK_ARGS_Plain ()
#define KX_HOOK_ARGS_Payload (payload, length)
#define KX_HOOK_ARGS_Control (control)
#define KX_HOOK_MORE_ARGS_Plain
#define KX_HOOK_MORE_ARGS_Payload , payload, length
#define KX_HOOK_MORE_ARGS_Control , control

#define KX_LIST_CAT_(a, b) a##b
#define KX_LIST_CAT(a, b) KX_LIST_CAT_(a, b)
#define KX_HOOK_KIND(Form) KX_LIST_CAT(KX_HOOK_KIND_, Form)
#define KX_HOOK_PARAMS(Form) KX_LIST_CAT(KX_HOOK_PARAMS_, KX_HOOK_KIND(Form))
#define KX_HOOK_ARGS(Form) KX_LIST_CAT(KX_HOOK_ARGS_, KX_HOOK_KIND(Form))
#define KX_HOOK_MORE_ARGS(Form) KX_LIST_CAT(KX_HOOK_MORE_ARGS_, KX_HOOK_KIND(Form))

// A form's builder parameters, and its arguments behind a comma.
#define KX_SEND_PARAMS_None ()
#define KX_SEND_PARAMS_Control (ControlIndex control)
#define KX_SEND_PARAMS_SevenBitValue (int32_t value)
#define KX_SEND_PARAMS_Number (int32_t value)
#define KX_SEND_PARAMS_Text (const char* text, int32_t length)
#define KX_SEND_PARAMS_TextAndNumber (const char* text, int32_t length, int32_t value)
#define KX_SEND_PARAMS_PeerValues (int32_t first, int32_t second, int32_t third, int32_t fourth)
#define KX_SEND_PARAMS_NumberedTitle (int32_t number, const char* text, int32_t length)
#define KX_SEND_PARAMS_TrackList (TrackRequestQueue * queue)
#define KX_SEND_PARAMS_ColourTable (ColourEntryQueue * list)
#define KX_SEND_PARAMS_MeterLevels                                                                                     \
    (const int32_t* levels, const int32_t* levels2, int32_t count, const int32_t* stereo, const int32_t* stereo2,      \
     int32_t stereoCount)
#define KX_SEND_PARAMS_MarkerList (MarkerRecordQueue * queue)
#define KX_SEND_PARAMS_MarkerListWide (MarkerRecordQueue * queue)

#define KX_SEND_MORE_ARGS_None
#define KX_SEND_MORE_ARGS_Control , control
#define KX_SEND_MORE_ARGS_SevenBitValue , value
#define KX_SEND_MORE_ARGS_Number , value
#define KX_SEND_MORE_ARGS_Text , text, length
#define KX_SEND_MORE_ARGS_TextAndNumber , text, length, value
#define KX_SEND_MORE_ARGS_PeerValues , first, second, third, fourth
#define KX_SEND_MORE_ARGS_NumberedTitle , number, text, length
#define KX_SEND_MORE_ARGS_TrackList , queue
#define KX_SEND_MORE_ARGS_ColourTable , list
#define KX_SEND_MORE_ARGS_MeterLevels , levels, levels2, count, stereo, stereo2, stereoCount
#define KX_SEND_MORE_ARGS_MarkerList , queue
#define KX_SEND_MORE_ARGS_MarkerListWide , queue

#define KX_SEND_PARAMS(Form) KX_LIST_CAT(KX_SEND_PARAMS_, Form)
#define KX_SEND_MORE_ARGS(Form) KX_LIST_CAT(KX_SEND_MORE_ARGS_, Form)

// Writes its arguments for a row with a builder, nothing for one without.
#define KX_IF_BUILDER_HasBuilder(...) __VA_ARGS__
#define KX_IF_BUILDER_NoBuilder(...)
#define KX_IF_BUILDER(Builder, ...) KX_LIST_CAT(KX_IF_BUILDER_, Builder)(__VA_ARGS__)
