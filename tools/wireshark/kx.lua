-- Wireshark dissector for the KX console link: the frames between a mixing
-- console and the KX extension module over TCP.
--
-- Install: copy this file into Wireshark's personal Lua plugin folder
-- (Help > About Wireshark > Folders, "Personal Lua Plugins", for example
-- ~/.local/lib/wireshark/plugins/), or load it for one run:
--     tshark -X lua_script:kx.lua -r capture.pcap
-- The link is found on any TCP port: a connection whose data begins with a
-- frame header (F0 7D 10 52 26, or 30 as the change byte) is taken as KX
-- from then on, in both directions (heuristic "kx_tcp", under Analyze >
-- Enabled Protocols). Port 49344 is also registered, so traffic there is
-- KX whatever it begins with; Preferences > Protocols > KX changes that
-- port, and Decode As... > KX works for any other.
--
-- A frame is F0 7D <change> 52 26 <category> <sub-category> <command>
-- <payload> F7. Frames are cut from the TCP stream as the module and
-- kx-console cut them: a run from F0 to the next F7, reassembled across
-- segments, given up at the first header byte that cannot belong to a frame
-- (the next frame may start there). The change byte may be 10 or 30 in
-- either direction here; kx-console itself takes only the 10 that the
-- module writes. Bytes outside frames, runs that are not frames, unknown
-- keys and payloads that do not fit their message are marked with expert
-- info.
--
-- Which end is the module: the end that received the connection's SYN;
-- without the handshake in the capture, the registered or decoded port;
-- otherwise the sender of the first frame that only one end sends.
--
-- Texts are shown as kx-console's trace shows them: printable ASCII as it
-- is, every other byte (0x80 and above included) and " and \ as \xNN, wide
-- units of marker names as \uNNNN. The text fields themselves hold the
-- text decoded (Windows-1252 bytes, 16-bit units), for display filters
-- such as kx.text == "Café".
--
-- Display filter fields: kx.name ("KeyPress 0 Record"), kx.key (the message
-- name), kx.keycode, kx.manufacturer, kx.change, kx.model_group, kx.model,
-- kx.control, kx.control_name, kx.text, kx.number, kx.value, kx.count,
-- kx.track, kx.colour, kx.marker, kx.position, kx.marker_name, kx.peer.1 to
-- kx.peer.4, kx.level, kx.direction, kx.bad.

-- BEGIN message catalogue: written by kx-dissector-table from protocol/; do not edit
local header_bytes = {
    manufacturer = 0x7D,
    change = 0x10,
    change_alternative = 0x30,
    model_group = 0x52,
    model = 0x26,
}
local catalogue = {
    [0x000000] = { name = "Hello", shape = "none" },
    [0x004000] = { name = "HelloReply", shape = "none" },
    [0x010000] = { name = "TrackList", shape = "track_list" },
    [0x010100] = { name = "ColourTable", shape = "colour_table" },
    [0x010200] = { name = "ChannelCount", shape = "value" },
    [0x010300] = { name = "NumberedTitle", shape = "numbered_title" },
    [0x014000] = { name = "TrackListRequest", shape = "none" },
    [0x014100] = { name = "ColourTableRequest", shape = "none" },
    [0x014200] = { name = "ChannelCountRequest", shape = "none" },
    [0x014300] = { name = "NumberedTitleRequest", shape = "none" },
    [0x020010] = { name = "LampOff", shape = "none", control = 0 },
    [0x020011] = { name = "LampOn", shape = "none", control = 0 },
    [0x020110] = { name = "LampOff", shape = "none", control = 1 },
    [0x020111] = { name = "LampOn", shape = "none", control = 1 },
    [0x020210] = { name = "LampOff", shape = "none", control = 2 },
    [0x020211] = { name = "LampOn", shape = "none", control = 2 },
    [0x020310] = { name = "LampOff", shape = "none", control = 3 },
    [0x020311] = { name = "LampOn", shape = "none", control = 3 },
    [0x020410] = { name = "LampOff", shape = "none", control = 4 },
    [0x020411] = { name = "LampOn", shape = "none", control = 4 },
    [0x020510] = { name = "LampOff", shape = "none", control = 5 },
    [0x020511] = { name = "LampOn", shape = "none", control = 5 },
    [0x020610] = { name = "LampOff", shape = "none", control = 6 },
    [0x020611] = { name = "LampOn", shape = "none", control = 6 },
    [0x020710] = { name = "LampOff", shape = "none", control = 7 },
    [0x020711] = { name = "LampOn", shape = "none", control = 7 },
    [0x020810] = { name = "LampOff", shape = "none", control = 8 },
    [0x020811] = { name = "LampOn", shape = "none", control = 8 },
    [0x020910] = { name = "LampOff", shape = "none", control = 9 },
    [0x020911] = { name = "LampOn", shape = "none", control = 9 },
    [0x020A10] = { name = "LampOff", shape = "none", control = 10 },
    [0x020A11] = { name = "LampOn", shape = "none", control = 10 },
    [0x020B10] = { name = "LampOff", shape = "none", control = 11 },
    [0x020B11] = { name = "LampOn", shape = "none", control = 11 },
    [0x020C10] = { name = "LampOff", shape = "none", control = 12 },
    [0x020C11] = { name = "LampOn", shape = "none", control = 12 },
    [0x024010] = { name = "KeyRelease", shape = "none", control = 0 },
    [0x024011] = { name = "KeyPress", shape = "none", control = 0 },
    [0x024110] = { name = "KeyRelease", shape = "none", control = 1 },
    [0x024111] = { name = "KeyPress", shape = "none", control = 1 },
    [0x024210] = { name = "KeyRelease", shape = "none", control = 2 },
    [0x024211] = { name = "KeyPress", shape = "none", control = 2 },
    [0x024310] = { name = "KeyRelease", shape = "none", control = 3 },
    [0x024311] = { name = "KeyPress", shape = "none", control = 3 },
    [0x024410] = { name = "KeyRelease", shape = "none", control = 4 },
    [0x024411] = { name = "KeyPress", shape = "none", control = 4 },
    [0x024510] = { name = "KeyRelease", shape = "none", control = 5 },
    [0x024511] = { name = "KeyPress", shape = "none", control = 5 },
    [0x024610] = { name = "KeyRelease", shape = "none", control = 6 },
    [0x024611] = { name = "KeyPress", shape = "none", control = 6 },
    [0x024710] = { name = "KeyRelease", shape = "none", control = 7 },
    [0x024711] = { name = "KeyPress", shape = "none", control = 7 },
    [0x024810] = { name = "KeyRelease", shape = "none", control = 8 },
    [0x024811] = { name = "KeyPress", shape = "none", control = 8 },
    [0x024910] = { name = "KeyRelease", shape = "none", control = 9 },
    [0x024911] = { name = "KeyPress", shape = "none", control = 9 },
    [0x024A10] = { name = "KeyRelease", shape = "none", control = 10 },
    [0x024A11] = { name = "KeyPress", shape = "none", control = 10 },
    [0x024B10] = { name = "KeyRelease", shape = "none", control = 11 },
    [0x024B11] = { name = "KeyPress", shape = "none", control = 11 },
    [0x024C10] = { name = "KeyRelease", shape = "none", control = 12 },
    [0x024C11] = { name = "KeyPress", shape = "none", control = 12 },
    [0x030000] = { name = "MeterLevels", shape = "meter_levels" },
    [0x034000] = { name = "MeterRequest", shape = "number" },
    [0x034010] = { name = "MeterReset", shape = "none" },
    [0x040000] = { name = "MarkerList", shape = "marker_list" },
    [0x040001] = { name = "MarkerAck", shape = "none" },
    [0x04000F] = { name = "MarkerListWide", shape = "marker_list_wide" },
    [0x040010] = { name = "MarkerListStart", shape = "none" },
    [0x040100] = { name = "CurrentMarker", shape = "number" },
    [0x040110] = { name = "NoCurrentMarker", shape = "none" },
    [0x044100] = { name = "CurrentMarkerRequest", shape = "none" },
    [0x044110] = { name = "LocateMarkerRelease", shape = "none" },
    [0x044111] = { name = "LocateMarker", shape = "number" },
    [0x044221] = { name = "AddMarker", shape = "text" },
    [0x050000] = { name = "TimeDisplay", shape = "text_number" },
    [0x050100] = { name = "RemainingRecordTime", shape = "text" },
    [0x050200] = { name = "RecordingTime", shape = "text" },
    [0x050300] = { name = "RecordingTimeTotal", shape = "text" },
    [0x054011] = { name = "LocateTime", shape = "text" },
    [0x054411] = { name = "TimeDisplayInterval", shape = "number" },
    [0x060000] = { name = "PeerInfo", shape = "peer" },
    [0x064000] = { name = "PeerInfoRequest", shape = "none" },
}
local control_names = {
    [0] = "Record",
    [1] = "Start",
    [2] = "Stop",
    [3] = "Cycle",
    [4] = "FastForward",
    [5] = "FastRewind",
    [6] = "RecordEnableAll",
    [7] = "LocatePreviousMarker",
    [8] = "LocateNextMarker",
    [9] = "ReturnToZero",
    [10] = "LocateEnd",
    [11] = "RecordLock",
    [12] = "RecordLockOn",
}
-- END message catalogue

local kx = Proto("kx", "KX console link")

local default_port = 49344
local longest_frame = 4096

local f = {
    direction = ProtoField.string("kx.direction", "Direction"),
    name = ProtoField.string("kx.name", "Name"),
    manufacturer = ProtoField.uint8("kx.manufacturer", "Manufacturer", base.HEX,
                                    { [header_bytes.manufacturer] = "non-commercial use (MIDI)" }),
    change = ProtoField.uint8("kx.change", "Change byte", base.HEX,
                              { [header_bytes.change] = "standard: the module always writes it",
                                [header_bytes.change_alternative] = "alternative: the module takes it as the standard one" }),
    model_group = ProtoField.uint8("kx.model_group", "Model group", base.HEX, { [header_bytes.model_group] = "KX" }),
    model = ProtoField.uint8("kx.model", "Model", base.HEX, { [header_bytes.model] = "KX console" }),
    key = ProtoField.string("kx.key", "Message"),
    keycode = ProtoField.uint24("kx.keycode", "Key", base.HEX),
    control = ProtoField.uint8("kx.control", "Control", base.DEC),
    control_name = ProtoField.string("kx.control_name", "Control name"),
    payload = ProtoField.bytes("kx.payload", "Payload"),
    value = ProtoField.uint8("kx.value", "Value", base.DEC),
    number = ProtoField.uint16("kx.number", "Number", base.DEC),
    text = ProtoField.string("kx.text", "Text"),
    count = ProtoField.uint16("kx.count", "Count", base.DEC),
    track = ProtoField.uint8("kx.track", "Track index (0: the first audio track)", base.DEC),
    colour = ProtoField.uint8("kx.colour", "Colour index", base.DEC),
    red = ProtoField.uint16("kx.red", "Red", base.DEC),
    green = ProtoField.uint16("kx.green", "Green", base.DEC),
    blue = ProtoField.uint16("kx.blue", "Blue", base.DEC),
    marker = ProtoField.uint16("kx.marker", "Marker number (the host's number - 1)", base.DEC),
    position = ProtoField.string("kx.position", "Position"),
    marker_name = ProtoField.string("kx.marker_name", "Marker name"),
    unit_bytes = ProtoField.uint8("kx.unit_bytes", "Name bytes", base.DEC),
    channels = ProtoField.uint8("kx.channels", "Channels", base.DEC),
    stereo = ProtoField.uint8("kx.stereo", "Stereo sides", base.DEC),
    level = ProtoField.uint8("kx.level", "Level", base.DEC),
    bad = ProtoField.bytes("kx.bad", "Not a frame"),
}
-- PeerInfo's four values, named by their place: the link gives them no
-- other meaning (this module sends 0, 30, 0, 0).
local peer_fields = {}
for i = 1, 4 do
    peer_fields[i] = ProtoField.uint8("kx.peer." .. i, "Peer value " .. i, base.DEC)
    f["peer" .. i] = peer_fields[i]
end
kx.fields = f

-- The labels of the text fields, for items that show their text escaped.
local text_labels = {
    [f.text] = "Text",
    [f.position] = "Position",
    [f.marker_name] = "Marker name",
}

local e = {
    outside = ProtoExpert.new("kx.outside_frame", "Bytes outside a frame",
                              expert.group.MALFORMED, expert.severity.ERROR),
    header = ProtoExpert.new("kx.bad_header", "Not a frame",
                             expert.group.MALFORMED, expert.severity.ERROR),
    too_long = ProtoExpert.new("kx.too_long", "Run longer than the longest frame",
                               expert.group.MALFORMED, expert.severity.ERROR),
    unknown = ProtoExpert.new("kx.unknown_key", "Unknown message key",
                              expert.group.MALFORMED, expert.severity.ERROR),
    payload = ProtoExpert.new("kx.bad_payload", "Payload does not fit its message",
                              expert.group.MALFORMED, expert.severity.ERROR),
    ignored = ProtoExpert.new("kx.payload_ignored", "Payload of a message that has none (ignored)",
                              expert.group.PROTOCOL, expert.severity.WARN),
    high_bit = ProtoExpert.new("kx.high_bit", "Byte with the high bit set",
                               expert.group.PROTOCOL, expert.severity.WARN),
    cut_short = ProtoExpert.new("kx.cut_short", "A frame header inside the payload: this frame may have been cut short",
                                expert.group.MALFORMED, expert.severity.WARN),
    internal = ProtoExpert.new("kx.dissector_fault", "Fault in the KX dissector",
                               expert.group.MALFORMED, expert.severity.ERROR),
}
kx.experts = { e.outside, e.header, e.too_long, e.unknown, e.payload, e.ignored, e.high_bit,
               e.cut_short, e.internal }

kx.prefs.port = Pref.uint("TCP port", default_port,
                          "The port the KX extension listens on; links on other ports are found by their first frame")

-- ---- Text -----------------------------------------------------------------

-- Windows-1252 0x80..0x9F; the rest of the upper half is Latin-1.
local cp1252 = {
    [0x80] = 0x20AC, [0x82] = 0x201A, [0x83] = 0x0192, [0x84] = 0x201E, [0x85] = 0x2026,
    [0x86] = 0x2020, [0x87] = 0x2021, [0x88] = 0x02C6, [0x89] = 0x2030, [0x8A] = 0x0160,
    [0x8B] = 0x2039, [0x8C] = 0x0152, [0x8E] = 0x017D, [0x91] = 0x2018, [0x92] = 0x2019,
    [0x93] = 0x201C, [0x94] = 0x201D, [0x95] = 0x2022, [0x96] = 0x2013, [0x97] = 0x2014,
    [0x98] = 0x02DC, [0x99] = 0x2122, [0x9A] = 0x0161, [0x9B] = 0x203A, [0x9C] = 0x0153,
    [0x9E] = 0x017E, [0x9F] = 0x0178,
}

local function utf8_char(cp)
    if cp >= 0xD800 and cp <= 0xDFFF then cp = 0xFFFD end
    if cp < 0x80 then
        return string.char(cp)
    elseif cp < 0x800 then
        return string.char(0xC0 + math.floor(cp / 64), 0x80 + cp % 64)
    end
    return string.char(0xE0 + math.floor(cp / 4096), 0x80 + math.floor(cp / 64) % 64, 0x80 + cp % 64)
end

-- One byte or wide unit as kx-console's trace writes it between quotes:
-- printable ASCII other than " and \ as it is, anything else as \xNN
-- (bytes) or \uNNNN (wide units).
local function trace_char(c, wide)
    if c >= 0x20 and c < 0x7F and c ~= 0x22 and c ~= 0x5C then return string.char(c) end
    return wide and string.format("\\u%04X", c) or string.format("\\x%02X", c)
end

local function hex(bytes, from, count)
    local parts = {}
    local shown = math.min(count, 48)
    for i = 0, shown - 1 do
        parts[#parts + 1] = string.format("%02X", bytes:get_index(from + i))
    end
    local out = table.concat(parts, " ")
    if shown < count then out = out .. " ... (" .. count .. " bytes)" end
    return out
end

-- ---- Payload reader -----------------------------------------------------------
-- Reads the payload of one frame; a read past its end raises a "short"
-- failure that the frame's dissection turns into expert info.

local Reader = {}
Reader.__index = Reader

local function new_reader(tvb, bytes, first, length, tree)
    return setmetatable({ tvb = tvb, bytes = bytes, first = first, length = length, pos = 0, tree = tree }, Reader)
end

local function fail(why) error({ kx_payload = why }, 0) end

function Reader:left() return self.length - self.pos end

function Reader:need(n, what)
    if self:left() < n then fail("ends within " .. what) end
end

function Reader:byte_at(i) return self.bytes:get_index(self.first + i) end

function Reader:range(from, n)
    return self.tvb:range(self.first + from, n)
end

-- One byte as a field; a byte above 127 is flagged (the console link
-- carries 7-bit bytes). Returns the byte and its item.
function Reader:u7(tree, field, what)
    self:need(1, what)
    local b = self:byte_at(self.pos)
    local item = tree:add(field, self:range(self.pos, 1), b)
    if b > 127 then item:add_proto_expert_info(e.high_bit) end
    self.pos = self.pos + 1
    return b, item
end

-- A fourteen-bit number, high group first, both bytes masked.
function Reader:number(tree, field, what)
    self:need(2, what)
    local hi, lo = self:byte_at(self.pos), self:byte_at(self.pos + 1)
    local n = (hi % 128) * 128 + lo % 128
    local item = tree:add(field, self:range(self.pos, 2), n)
    if hi > 127 or lo > 127 then item:add_proto_expert_info(e.high_bit) end
    self.pos = self.pos + 2
    return n
end

-- A text field whose value is the decoded text and whose label shows the
-- text as the trace does.
local function add_text(tree, field, range, decoded, shown)
    local item = range ~= nil and tree:add(field, range, decoded) or tree:add(field, decoded)
    item:set_text(text_labels[field] .. ': "' .. shown .. '"')
end

-- A counted text: count byte, then that many 8-bit bytes. Returns the text
-- as the trace shows it.
function Reader:text(tree, field, what)
    self:need(1, what)
    local c = self:byte_at(self.pos)
    if self:left() < 1 + c then
        fail(what .. " counts " .. c .. " bytes, " .. (self:left() - 1) .. " follow")
    end
    local decoded, shown = {}, {}
    for i = 1, c do
        local b = self:byte_at(self.pos + i)
        decoded[i] = utf8_char(cp1252[b] or b)
        shown[i] = trace_char(b, false)
    end
    local s = table.concat(shown)
    add_text(tree, field, self:range(self.pos, 1 + c), table.concat(decoded), s)
    self.pos = self.pos + 1 + c
    return s
end

-- w, then w bytes holding w / 3 wide units of a name. Returns the name as
-- the trace shows it.
function Reader:wide_name(tree, what)
    self:need(1, what)
    local w = self:byte_at(self.pos)
    if self:left() < 1 + w then
        fail(what .. " counts " .. w .. " bytes, " .. (self:left() - 1) .. " follow")
    end
    tree:add(f.unit_bytes, self:range(self.pos, 1), w)
    local decoded, shown = {}, {}
    local units = math.min(math.floor(w / 3), 63)
    for k = 0, units - 1 do
        local at = self.pos + 1 + 3 * k
        local b0, b1, b2 = self:byte_at(at), self:byte_at(at + 1), self:byte_at(at + 2)
        local u = ((b0 % 128) + (b1 * 128) % 16384 + b2 * 16384) % 65536
        decoded[k + 1] = utf8_char(u)
        shown[k + 1] = trace_char(u, true)
    end
    local s = table.concat(shown)
    add_text(tree, f.marker_name, w > 0 and self:range(self.pos + 1, w) or nil, table.concat(decoded), s)
    self.pos = self.pos + 1 + w
    return s
end

function Reader:finish(what)
    if self:left() > 0 then
        fail(self:left() .. " bytes after the " .. what)
    end
end

local function plural(n, one, many) return n .. " " .. (n == 1 and one or many) end

-- ---- Payload layouts ----------------------------------------------------------
-- Each adds the payload's fields and returns the text that follows the
-- message name in the summary.

local layouts = {}

layouts.value = function(r, tree)
    local v = r:u7(tree, f.value, "the value")
    r:finish("value")
    return tostring(v)
end

layouts.number = function(r, tree)
    local n = r:number(tree, f.number, "the number")
    r:finish("number")
    return tostring(n)
end

layouts.text = function(r, tree)
    local s = r:text(tree, f.text, "the text")
    r:finish("text")
    return '"' .. s .. '"'
end

layouts.text_number = function(r, tree)
    local s = r:text(tree, f.text, "the text")
    local n = r:number(tree, f.number, "the value after the text")
    r:finish("value")
    return '"' .. s .. '" ' .. n
end

layouts.peer = function(r, tree)
    local v = {}
    for i = 1, 4 do v[i] = r:u7(tree, peer_fields[i], "the four values") end
    r:finish("four values")
    return table.concat(v, " ")
end

layouts.numbered_title = function(r, tree)
    local a = r:u7(tree, f.value, "the two leading bytes")
    local b = r:u7(tree, f.number, "the two leading bytes")
    local s = r:text(tree, f.text, "the title")
    r:finish("title")
    return a .. " " .. b .. ' "' .. s .. '"'
end

layouts.track_list = function(r, tree)
    r:need(1, "the count")
    local c = r:u7(tree, f.count, "the count")
    for i = 1, c do
        r:need(3, "entry " .. i)
        local start = r.pos
        local entry = tree:add(kx, r:range(start, 3), "Track entry " .. i)
        local t = r:u7(entry, f.track, "entry " .. i)
        local col = r:u7(entry, f.colour, "entry " .. i)
        local s = r:text(entry, f.text, "the name of entry " .. i)
        entry:set_len(r.pos - start)
        entry:set_text(string.format('Track %d, colour %d, "%s"', t, col, s))
    end
    r:finish("last entry")
    return plural(c, "entry", "entries")
end

layouts.colour_table = function(r, tree)
    local c = r:u7(tree, f.count, "the count")
    local read = 0
    -- As the module reads it: entries while 7 bytes remain, up to the count.
    while read < c and r:left() >= 7 do
        read = read + 1
        local start = r.pos
        local entry = tree:add(kx, r:range(start, 7), "Colour entry " .. read)
        local index = r:u7(entry, f.colour, "entry " .. read)
        local red = r:number(entry, f.red, "entry " .. read)
        local green = r:number(entry, f.green, "entry " .. read)
        local blue = r:number(entry, f.blue, "entry " .. read)
        entry:set_text(string.format("Colour %d: rgb %d %d %d", index, red, green, blue))
    end
    r:finish("last entry")
    return plural(read, "entry", "entries")
end

-- Meter levels name their channel: the audio channels count from 1, in
-- channel order; the stereo output's sides 0 and 1 are left and right.
local function channel_name(i) return "Channel " .. i end
local function stereo_name(i)
    if i == 1 then return "Stereo L" elseif i == 2 then return "Stereo R" end
    return "Stereo side " .. (i - 1)
end

local function levels(r, tree, n, label, name_of)
    if n == 0 then return end
    r:need(n, label)
    local sub = tree:add(kx, r:range(r.pos, n), label)
    for i = 1, n do
        local level, item = r:u7(sub, f.level, label)
        item:set_text(name_of(i) .. ": " .. level)
    end
end

layouts.meter_levels = function(r, tree)
    local n = r:u7(tree, f.channels, "the channel count")
    levels(r, tree, n, "Primary levels", channel_name)
    levels(r, tree, n, "Secondary levels", channel_name)
    local m = r:u7(tree, f.stereo, "the stereo count")
    levels(r, tree, m, "Stereo primary levels", stereo_name)
    levels(r, tree, m, "Stereo secondary levels", stereo_name)
    r:finish("stereo levels")
    return plural(n, "channel", "channels") .. ", " .. m .. " stereo"
end

local function marker_list(wide)
    return function(r, tree)
        local c = r:number(tree, f.count, "the count")
        for i = 1, c do
            r:need(2, "entry " .. i)
            local start = r.pos
            local entry = tree:add(kx, r:range(start, 2), "Marker entry " .. i)
            local number = r:number(entry, f.marker, "entry " .. i)
            local position = r:text(entry, f.position, "the position of entry " .. i)
            local name
            if wide then
                name = r:wide_name(entry, "the name of entry " .. i)
            else
                name = r:text(entry, f.marker_name, "the name of entry " .. i)
            end
            entry:set_len(r.pos - start)
            entry:set_text(string.format('Marker %d at "%s": "%s"', number, position, name))
        end
        r:finish("last entry")
        return plural(c, "entry", "entries")
    end
end
layouts.marker_list = marker_list(false)
layouts.marker_list_wide = marker_list(true)

-- ---- Frames -------------------------------------------------------------------

-- The header bytes after F0: the forms each accepts, its field and its
-- fault.
local header = {
    { header_bytes.manufacturer, header_bytes.manufacturer, f.manufacturer, "wrong manufacturer byte" },
    { header_bytes.change, header_bytes.change_alternative, f.change, "wrong change byte" },
    { header_bytes.model_group, header_bytes.model_group, f.model_group, "wrong model-group byte" },
    { header_bytes.model, header_bytes.model, f.model, "wrong model byte" },
}

-- Whether a frame header F0 .. 26 starts at offset at of bytes.
local function header_at(bytes, at, length)
    if at + 4 >= length or bytes:get_index(at) ~= 0xF0 then return false end
    for i = 1, 4 do
        local b = bytes:get_index(at + i)
        if b ~= header[i][1] and b ~= header[i][2] then return false end
    end
    return true
end

-- Looks at the header bytes after the F0 at first, as the frame splitter of
-- either end does: "ok" when all four are there and right; "end", i when
-- byte i is F7 (the run ends there, too short); "bad", i, why when byte i
-- cannot belong to a frame (the run is dropped and that byte looked at
-- anew); "more" when the bytes end before the header does.
local function check_header(bytes, first, length)
    for i = 1, 4 do
        if first + i >= length then return "more" end
        local b = bytes:get_index(first + i)
        if b == 0xF7 then return "end", i end
        if b ~= header[i][1] and b ~= header[i][2] then return "bad", i, header[i][4] end
    end
    return "ok"
end

-- Why a run from F0 to F7 with a right header is not a frame; nil when it
-- is one. (An 8-byte run has F7 as its command byte, an unknown key.)
local function header_fault(length)
    if length <= 7 then return "incomplete key" end
    return nil
end

-- Where a frame header F0 7D (10|30) 52 26 starts inside a run, if anywhere.
local function inner_frame_start(bytes, first, length)
    for i = 1, length - 5 do
        if header_at(bytes, first + i, first + length) then return i end
    end
    return nil
end

local function frame_name(entry)
    if entry.control ~= nil then
        return entry.name .. " " .. entry.control .. " " .. control_names[entry.control]
    end
    return entry.name
end

-- Dissects one run F0 .. F7 at first; returns its summary.
local function not_a_frame(tvb, bytes, first, length, tree, fault)
    local item = tree:add(f.bad, tvb:range(first, length))
    item:add_proto_expert_info(e.header, "Not a frame (" .. fault .. ")")
    return "not a frame (" .. fault .. "): " .. hex(bytes, first, length)
end

local function dissect_frame(tvb, bytes, first, length, tree)
    local fault = header_fault(length)
    if fault ~= nil then
        return not_a_frame(tvb, bytes, first, length, tree, fault)
    end
    local code = bytes:get_index(first + 5) * 65536 + bytes:get_index(first + 6) * 256 + bytes:get_index(first + 7)
    local entry = catalogue[code]
    local item = tree:add(kx, tvb:range(first, length))
    if entry ~= nil then item:add(f.name, frame_name(entry)):set_generated() end
    for i = 1, 4 do item:add(header[i][3], tvb:range(first + i, 1)) end
    local key_item = item:add(f.keycode, tvb:range(first + 5, 3))
    if entry == nil then
        local summary = string.format("unknown key %02X %02X %02X", bytes:get_index(first + 5),
                                      bytes:get_index(first + 6), bytes:get_index(first + 7))
        item:set_text("KX " .. summary)
        key_item:add_proto_expert_info(e.unknown, summary)
        return summary
    end
    local name = frame_name(entry)
    item:add(f.key, tvb:range(first + 5, 3), entry.name)
    if entry.control ~= nil then
        item:add(f.control, tvb:range(first + 6, 1), entry.control)
        item:add(f.control_name, tvb:range(first + 6, 1), control_names[entry.control])
    end
    local payload_length = length - 9
    local summary = name
    if payload_length > 0 then
        item:add(f.payload, tvb:range(first + 8, payload_length))
    end
    if entry.shape == "none" then
        if payload_length > 0 then
            item:add_proto_expert_info(e.ignored)
            summary = summary .. " (payload ignored: " .. hex(bytes, first + 8, payload_length) .. ")"
        end
    else
        local r = new_reader(tvb, bytes, first + 8, payload_length, item)
        local ok, result = pcall(layouts[entry.shape], r, item)
        if ok then
            summary = summary .. " " .. result
        elseif type(result) == "table" and result.kx_payload ~= nil then
            item:add_proto_expert_info(e.payload, "Payload does not fit " .. entry.name .. ": " .. result.kx_payload)
            if inner_frame_start(bytes, first, length) ~= nil then item:add_proto_expert_info(e.cut_short) end
            summary = summary .. " malformed payload: "
                      .. (payload_length > 0 and hex(bytes, first + 8, payload_length) or "(none)")
        else
            error(result, 0)
        end
    end
    item:set_text("KX " .. summary)
    return summary
end

-- ---- Which end is the module --------------------------------------------------

-- The messages that only one end sends on a working link; the others
-- (requests that nobody sends, MarkerList) tell nothing.
local sender = {
    Hello = "console", TrackList = "console", ColourTable = "console", NumberedTitle = "console",
    KeyPress = "console", KeyRelease = "console", MeterRequest = "console", MeterReset = "console",
    MarkerAck = "console", LocateMarker = "console", AddMarker = "console", LocateTime = "console",
    TimeDisplayInterval = "console",
    HelloReply = "module", ChannelCount = "module", TrackListRequest = "module",
    ColourTableRequest = "module", LampOff = "module", LampOn = "module", MeterLevels = "module",
    MarkerListWide = "module", MarkerListStart = "module", CurrentMarker = "module",
    NoCurrentMarker = "module", TimeDisplay = "module", RemainingRecordTime = "module",
    RecordingTime = "module", RecordingTimeTotal = "module", PeerInfo = "module",
}

local tcp_stream = Field.new("tcp.stream")
local tcp_dstport = Field.new("tcp.dstport")

-- The module's port per TCP stream: from the stream's SYN, and (for a
-- capture without it) from the first frame that only one end sends.
local port_by_syn = {}
local port_by_frame = {}

function kx.init()
    port_by_syn = {}
    port_by_frame = {}
end

-- The SYN that opens a connection goes to the module's port. The
-- listener sees it before the stream's data is dissected.
local syn_tap = Listener.new("frame", "tcp.flags.syn == 1 && tcp.flags.ack == 0")
function syn_tap.packet()
    local stream, port = tcp_stream(), tcp_dstport()
    if stream ~= nil and port ~= nil then port_by_syn[stream.value] = port.value end
end

-- Who sent the first frame in bytes whose sender the link fixes; nil when
-- no frame there tells.
local function first_sender(bytes, length)
    for at = 0, length - 8 do
        if header_at(bytes, at, length) then
            local entry = catalogue[bytes:get_index(at + 5) * 65536 + bytes:get_index(at + 6) * 256
                                    + bytes:get_index(at + 7)]
            if entry ~= nil and sender[entry.name] ~= nil then return sender[entry.name] end
        end
    end
    return nil
end

-- The module's port for this segment, or nil when nothing tells yet: the
-- port the stream's SYN went to; the port the segment was decoded by
-- (registered or Decode As); the preference's port; the end that sent the
-- first telling frame of the stream.
local function module_port(pinfo, bytes, length)
    local field = tcp_stream()
    local stream = field ~= nil and field.value or nil
    if stream ~= nil and port_by_syn[stream] ~= nil then return port_by_syn[stream] end
    for _, port in ipairs({ pinfo.match_uint, kx.prefs.port }) do
        if port ~= 0 and (port == pinfo.src_port or port == pinfo.dst_port) then return port end
    end
    if stream ~= nil and port_by_frame[stream] ~= nil then return port_by_frame[stream] end
    local side = first_sender(bytes, length)
    if side == nil then return nil end
    local port = side == "module" and pinfo.src_port or pinfo.dst_port
    if stream ~= nil then port_by_frame[stream] = port end
    return port
end

-- ---- The TCP stream -------------------------------------------------------------

function kx.dissector(tvb, pinfo, tree)
    local length = tvb:len()
    if length == 0 then return 0 end
    local bytes = tvb:bytes()
    local port = module_port(pinfo, bytes, length)
    local arrow, direction
    if port == nil then
        arrow, direction = "", "not known (no frame yet that only one end sends)"
    elseif pinfo.dst_port == port then
        arrow, direction = "-> ", "console -> module"
    else
        arrow, direction = "<- ", "module -> console"
    end
    local root = tree:add(kx, tvb:range(0, length))
    root:add(f.direction, direction):set_generated()
    local summaries = {}
    local pos = 0
    while pos < length do
        if bytes:get_index(pos) ~= 0xF0 then
            local stop = pos
            while stop < length and bytes:get_index(stop) ~= 0xF0 do stop = stop + 1 end
            local item = root:add(f.bad, tvb:range(pos, stop - pos))
            item:add_proto_expert_info(e.outside, "Bytes outside a frame: " .. (stop - pos))
            summaries[#summaries + 1] = arrow .. "not a frame: " .. hex(bytes, pos, stop - pos)
            pos = stop
        else
            local state, at, why = check_header(bytes, pos, length)
            if state == "more" then
                -- The rest of this frame comes in a later segment.
                pinfo.desegment_offset = pos
                pinfo.desegment_len = DESEGMENT_ONE_MORE_SEGMENT
                break
            elseif state == "end" then
                summaries[#summaries + 1] = arrow .. not_a_frame(tvb, bytes, pos, at + 1, root, "truncated header")
                pos = pos + at + 1
                goto next_run
            elseif state == "bad" then
                summaries[#summaries + 1] = arrow .. not_a_frame(tvb, bytes, pos, at, root, why)
                pos = pos + at
                goto next_run
            end
            local limit = math.min(length, pos + longest_frame)
            local stop = pos + 5
            while stop < limit and bytes:get_index(stop) ~= 0xF7 do stop = stop + 1 end
            if stop < limit then
                local ok, summary = pcall(dissect_frame, tvb, bytes, pos, stop - pos + 1, root)
                if not ok then
                    root:add_proto_expert_info(e.internal, tostring(summary))
                    summary = "dissector fault"
                end
                summaries[#summaries + 1] = arrow .. summary
                pos = stop + 1
            elseif length - pos >= longest_frame then
                local item = root:add(f.bad, tvb:range(pos, longest_frame))
                item:add_proto_expert_info(e.too_long)
                summaries[#summaries + 1] = arrow .. "not a frame (no end byte within 4096 bytes)"
                pos = pos + longest_frame
            else
                -- The rest of this frame comes in a later segment.
                pinfo.desegment_offset = pos
                pinfo.desegment_len = DESEGMENT_ONE_MORE_SEGMENT
                break
            end
        end
        ::next_run::
    end
    if #summaries > 0 then
        pinfo.cols.protocol = "KX"
        pinfo.cols.info = table.concat(summaries, "; ")
        root:set_len(pos)
    else
        root:set_text("KX (frame continues in the next segment)")
    end
    return length
end

-- ---- Where Wireshark hands us the link --------------------------------------------

local tcp_ports = DissectorTable.get("tcp.port")
local registered_port = kx.prefs.port
tcp_ports:add(registered_port, kx)
tcp_ports:add_for_decode_as(kx)

function kx.prefs_changed()
    if kx.prefs.port ~= registered_port then
        tcp_ports:remove(registered_port, kx)
        registered_port = kx.prefs.port
        tcp_ports:add(registered_port, kx)
    end
end

-- On any other port: a segment that begins with a frame header makes its
-- connection KX, so that the segments after it (frames cut across them
-- included) come here directly.
local function heuristic(tvb, pinfo, tree)
    if tvb:len() < 5 or tvb:range(0, 1):uint() ~= 0xF0 then return false end
    for i = 1, 4 do
        local b = tvb:range(i, 1):uint()
        if b ~= header[i][1] and b ~= header[i][2] then return false end
    end
    pinfo.conversation = kx
    kx.dissector(tvb, pinfo, tree)
    return true
end
kx:register_heuristic("tcp", heuristic)
