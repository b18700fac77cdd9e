// A strict reader of JSON text that only says whether it is well formed,
// for checking what kx-bench writes.
#pragma once
#include <string>

namespace Quillet::Bench {

// True when text is one JSON value (RFC 8259) with nothing after it but
// blanks; otherwise false with *where telling the offset of the fault.
bool isValidJson(const std::string& text, size_t* where);

} // namespace Quillet::Bench
