// Describes a module file: its factory record and each class's records, with
// identifiers, texts and cardinality written out.
#include "tools/module-report/module_report.h"
#include <cstdio>
#include <cstring>
#include "module/interfaces/plugin_factory.h"
#include "platform/library.h"

namespace Quillet::tools {

// Stops at the first zero or at capacity, whichever comes first, so a field filled to its last
// byte without a terminator is not read past its end.
std::string fieldText(const char* field, size_t capacity) {
    std::string text;
    for (size_t i = 0; i < capacity && field[i] != 0; ++i) {
        // Where char is signed, a byte such as 0xE9 would be negative and print as FFFFFFE9; the
        // cast gives \xE9.
        const auto c = static_cast<unsigned char>(field[i]);
        if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        }
    }
    return text;
}

std::string fieldText(const char16_t* field, size_t capacity) {
    std::string text;
    for (size_t i = 0; i < capacity && field[i] != 0; ++i) {
        const char16_t c = field[i];
        if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
            text += escaped;
        }
    }
    return text;
}

std::string identifierText(const uint8_t* b) {
    char text[40];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3],
                  b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

namespace {

void line(std::string& out, const char* label, const std::string& value) {
    out += "  ";
    out += label;
    out += ": ";
    out += value;
    out += '\n';
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string cardinalityText(int32_t cardinality) {
    return cardinality == kManyInstances ? std::string("any number") : std::to_string(cardinality);
}

// Borrows factory, which stays with the caller, and releases only the two interfaces it asked for.
void describeClasses(IPluginFactory* factory, std::string& out) {
    // Both start as null because the results of queryInterface are not looked at; the pointers
    // alone tell later whether an interface is there.
    IPluginFactory2* factory2 = nullptr;
    IPluginFactory3* factory3 = nullptr;
    factory->queryInterface(IPluginFactory2::iid.data(), reinterpret_cast<void**>(&factory2));
    factory->queryInterface(IPluginFactory3::iid.data(), reinterpret_cast<void**>(&factory3));
    const int32_t count = factory->classCount();
    out += "classes: " + std::to_string(count) + "\n";
    for (int32_t i = 0; i < count; ++i) {
        out += "class " + std::to_string(i) + "\n";
        ClassRecord record;
        // A refused class gets an error line and the loop goes on, so one bad record does not hide
        // the others or change the exit status.
        if (factory->describeClass(i, &record) != kResultOk) {
            line(out, "error", "describeClass refused");
            continue;
        }
        line(out, "identifier", identifierText(record.classId));
        line(out, "cardinality", cardinalityText(record.cardinality));
        line(out, "category", quoted(fieldText(record.category, sizeof record.category)));
        line(out, "name", quoted(fieldText(record.name, sizeof record.name)));
        ClassRecordExtended extended;
        // The extended and wide records are extras: when the interface is absent or refuses the
        // index, their lines are left out without a message.
        if (factory2 && factory2->describeClassExtended(i, &extended) == kResultOk) {
            line(out, "class flags", std::to_string(extended.classFlags));
            line(out, "sub-categories", quoted(fieldText(extended.subCategories, sizeof extended.subCategories)));
            line(out, "vendor", quoted(fieldText(extended.vendor, sizeof extended.vendor)));
            line(out, "version", quoted(fieldText(extended.version, sizeof extended.version)));
            line(out, "component-model version",
                 quoted(fieldText(extended.componentModelVersion, sizeof extended.componentModelVersion)));
        }
        ClassRecordWide wide;
        if (factory3 && factory3->describeClassWide(i, &wide) == kResultOk) {
            // The capacity counts 16-bit units here, whereas the sizeof used for the 8-bit fields
            // counts bytes.
            line(out, "wide name", quoted(fieldText(wide.name, 64)));
            line(out, "wide vendor", quoted(fieldText(wide.vendor, 64)));
            line(out, "wide version", quoted(fieldText(wide.version, 64)));
            line(out, "wide component-model version", quoted(fieldText(wide.componentModelVersion, 64)));
        }
    }
    if (factory2)
        factory2->release();
    if (factory3)
        factory3->release();
}

} // namespace

// Appends to out without clearing it. Once the library is open, every return path closes it.
int describeModule(const std::string& path, std::string& out) {
    std::string error;
    platform::LibraryHandle library = platform::libraryOpen(path.c_str(), &error);
    if (!library) {
        out += "kx-inspect: cannot load " + path + ": " + error + "\n";
        return 1;
    }
    int status = 0;
    auto getFactory = reinterpret_cast<GetPluginFactoryFunction>(platform::librarySymbol(library, "GetPluginFactory"));
    auto initDll = reinterpret_cast<DllEntryFunction>(platform::librarySymbol(library, "InitDll"));
    auto exitDll = reinterpret_cast<DllEntryFunction>(platform::librarySymbol(library, "ExitDll"));
    // All three exports are looked up before any is called, so a module lacking one is closed
    // without having been initialised. The message names the first one missing.
    if (!getFactory || !initDll || !exitDll) {
        out += "kx-inspect: " + path + " lacks the export ";
        out += !getFactory ? "GetPluginFactory" : !initDll ? "InitDll" : "ExitDll";
        out += "\n";
        platform::libraryClose(library);
        return 1;
    }
    out += "module: " + path + "\n";
    // The result of InitDll is only reported; the factory is asked for either way.
    out += std::string("InitDll: ") + (initDll() ? "true" : "false") + "\n";
    IPluginFactory* factory = getFactory();
    if (!factory) {
        out += "kx-inspect: GetPluginFactory gave no factory\n";
        // No early return here: ExitDll and the close below still have to follow the InitDll call.
        status = 1;
    } else {
        FactoryRecord record;
        // The result of describeFactory is not checked, so zeroing makes any field the factory
        // leaves alone print as empty text or 0x0.
        std::memset(&record, 0, sizeof record);
        factory->describeFactory(&record);
        out += "factory\n";
        line(out, "vendor", quoted(fieldText(record.vendor, sizeof record.vendor)));
        line(out, "web address", quoted(fieldText(record.webAddress, sizeof record.webAddress)));
        line(out, "contact address", quoted(fieldText(record.contactAddress, sizeof record.contactAddress)));
        char flags[16];
        std::snprintf(flags, sizeof flags, "0x%X", static_cast<unsigned>(record.flags));
        line(out, "flags", flags);
        describeClasses(factory, out);
        // Must come before ExitDll and libraryClose, because the factory's code lives in the
        // library being unloaded.
        factory->release();
    }
    out += std::string("ExitDll: ") + (exitDll() ? "true" : "false") + "\n";
    platform::libraryClose(library);
    return status;
}

} // namespace Quillet::tools
