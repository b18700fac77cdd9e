// Listening ports from the IP helper's table of TCP listeners with their
// owning process. The helper is loaded when asked, so that programs that
// never ask do not import it.
#include "platform/listening_ports.h"

#include "platform/win/windows_headers.h"

#include <iphlpapi.h>

#include <set>
#include <vector>

namespace Quillet::platform {

std::vector<uint16_t> listeningTcpPorts() {
    using GetTable = DWORD(WINAPI*)(PVOID, PDWORD, BOOL, ULONG, TCP_TABLE_CLASS, ULONG);
    std::set<uint16_t> ports;
    HMODULE helper = LoadLibraryA("iphlpapi.dll");
    if (helper == nullptr)
        return {};
    const auto getTable =
        reinterpret_cast<GetTable>(reinterpret_cast<void*>(GetProcAddress(helper, "GetExtendedTcpTable")));
    const DWORD self = GetCurrentProcessId();
    for (int attempt = 0; getTable != nullptr && attempt < 3; ++attempt) {
        DWORD size = 0;
        getTable(nullptr, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0);
        if (size == 0)
            break;
        std::vector<unsigned char> buffer(size);
        const DWORD result = getTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0);
        if (result == ERROR_INSUFFICIENT_BUFFER)
            continue;
        if (result != NO_ERROR)
            break;
        const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_TCPROW_OWNER_PID& row = table->table[i];
            if (row.dwOwningPid == self)
                ports.insert(ntohs(static_cast<u_short>(row.dwLocalPort)));
        }
        break;
    }
    FreeLibrary(helper);
    return std::vector<uint16_t>(ports.begin(), ports.end());
}

} // namespace Quillet::platform
