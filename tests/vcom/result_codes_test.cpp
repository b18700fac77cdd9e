// Driver codes, their IVCom mapping and names, and the per-call WinSock
// error tables.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/sockets.h"
#include "tests/vcom/driver_code_compare.h"
#include "vcom/driver_codes.h"
#include "vcom/winsock_error_tables.h"

namespace Quillet::testing_support::vcom_tests {

using namespace Quillet::VCOM;

namespace {

// Checks three translations with tables of cases: driver results to IVCom codes, codes to their
// printed names, and WinSock errors to driver codes. Each table is run through one loop, so the
// rows are the specification and a new code or call needs a row here. The WinSock part keys its
// rows on the call as well as the error, because mapSocketError answers differently for the same
// error. code() lets the rows be written as bit patterns: 0xFACE0001 is above the int32_t maximum,
// and without the cast it would be refused as a narrowing initializer.
int32_t code(uint32_t bits) { return static_cast<int32_t>(bits); }

// A result that is not negative counts as success and its value is lost: 17 becomes 0, just as 0
// does. DRV_PENDING, 0xFACE0005, is the one row with a positive result, 1, so a test for "not 0"
// does not mean failure.
TEST(ResultCodes, DriverCodesMapToIVComCodes) {
    struct Case {
        int32_t driver;
        int32_t vcom;
    };
    // The rows step over both edges of the run 0xFACE0001 to 0xFACE0006. On either side,
    // 0xFACE0000 and 0xFACE0007 fall to the general 0x80000084, as do the ends of the negative
    // range, 0x80000000 and -1. 0xFACE0008 is the exception: it is negative and still gives 0.
    const Case cases[] = {
        {0, 0},
        {17, 0}, // a count
        {0x7FFFFFFF, 0},
        {code(0xFACE0008), 0},
        {code(0xFACE0001), code(0x80000080)},
        {code(0xFACE0002), code(0x80000081)},
        {code(0xFACE0003), code(0x80000082)},
        {code(0xFACE0004), code(0x80000083)},
        {code(0xFACE0005), 1},
        {code(0xFACE0006), code(0x80000005)},
        {code(0xFACE0000), code(0x80000084)},
        {code(0xFACE0007), code(0x80000084)},
        {code(0x80000000), code(0x80000084)},
        {-1, code(0x80000084)},
    };
    for (const Case& c : cases) {
        // With std::hex a negative driver code prints as its bit pattern, so -1 shows as ffffffff
        // and can be matched with its row.
        EXPECT_EQ(toVComResult(c.driver), c.vcom) << std::hex << c.driver;
    }
}

// Having a mapping does not imply having a name: 0x80000083 is what 0xFACE0004 maps to, yet it
// prints as "Unknown Error". So does 0, which is no failure, and so does a driver code passed in
// without going through toVComResult first.
TEST(ResultCodes, FailureCodesHaveTheirPrintedNames) {
    struct Case {
        int32_t code;
        const char* name;
    };
    const Case cases[] = {
        {code(0x80000004), "VCOM::IVCom::VCOM_RTN_RECVBUFF_NOT_ENOUGH"},
        {code(0x80000005), "VCOM::IVCom::VCOM_RTN_TIMEOUT"},
        {code(0x80000080), "VCOM::IVCom::VCOM_RTN_INVALID_ARG"},
        {code(0x80000081), "VCOM::IVCom::VCOM_RTN_NOT_PREPARED"},
        {code(0x80000082), "VCOM::IVCom::VCOM_RTN_OBJECT_ERROR"},
        {code(0x80000084), "VCOM::IVCom::VCOM_RTN_INTERNAL_ERROR"},
        {code(0x80000083), "Unknown Error"},
        {code(0x80000085), "Unknown Error"},
        {code(0x80000003), "Unknown Error"},
        {code(0x80000000), "Unknown Error"},
        {0, "Unknown Error"},
        {code(0xFACE0001), "Unknown Error"},
    };
    for (const Case& c : cases) {
        // Compares the characters, not the pointers, so the names need not be the same literals.
        EXPECT_STREQ(resultName(c.code), c.name) << std::hex << c.code;
    }
}

// Test messages and traces print a result by its code's name, a count or
// handle as its number, and bits that name no code in hex.
TEST(ResultCodes, DriverResultsPrintByName) {
    struct Case {
        DriverResult result;
        const char* printed;
    };
    // DRV_SUCCESS prints as "0" and not by name, because it cannot be told from a count of zero.
    // 0xFACE0007 lies just past the named codes and therefore comes out in lower-case hex.
    const Case cases[] = {
        {DRV_PENDING, "DRV_PENDING"},
        {DRV_NOT_OPEN, "DRV_NOT_OPEN"},
        {DRV_SUCCESS, "0"},
        {DriverResult::fromRaw(17), "17"},
        {DriverResult::fromRaw(code(0xFACE0007)), "0xface0007"},
    };
    for (const Case& c : cases) {
        // A new stream for each case keeps the text and any hex formatting of one row out of the
        // next.
        std::ostringstream out;
        out << c.result;
        EXPECT_EQ(out.str(), c.printed);
    }
    EXPECT_EQ(DriverResult::fromRaw(code(0xFACE0005)), DRV_PENDING);
    // code() folds a count into DRV_SUCCESS, so the 5 has to be read from the result before it is
    // reduced to a code.
    EXPECT_EQ(DriverResult::fromRaw(5).code(), DRV_SUCCESS);
    // Unlike resultName, which has a fallback text, driverCodeName gives null for an unnamed code,
    // and its callers must test for that before printing.
    EXPECT_EQ(driverCodeName(code(0xFACE0007)), nullptr);
}

// The same WinSock error means different things to different calls; a
// mix-up of the tables shows here.
TEST(WinSockErrorTables, EachCallMapsByItsOwnTable) {
    using namespace platform;
    struct Case {
        SocketCall call;
        int32_t error;
        DriverCode expected;
    };
    // Rows that share an error show why the call matters. kWSAEINVAL is an invalid argument for
    // SetSockOpt but a wrong state for Bind; kWSAECONNRESET is a wrong state for Accept and Send
    // but a plain failure for CloseSocket; kWSAEWOULDBLOCK is pending for Accept, CloseSocket,
    // Send and Recv but a failure for Socket.
    const Case cases[] = {
        {SocketCall::Socket, kWSAEAFNOSUPPORT, DRV_INVALID_ARGUMENT},
        {SocketCall::Socket, kWSANOTINITIALISED, DRV_WRONG_STATE},
        {SocketCall::Socket, kWSAEMFILE, DRV_NO_RESOURCE},
        {SocketCall::Socket, kWSAEWOULDBLOCK, DRV_FAILED},
        {SocketCall::IoctlSocket, kWSAENOTSOCK, DRV_INVALID_ARGUMENT},
        {SocketCall::IoctlSocket, kWSAENETDOWN, DRV_WRONG_STATE},
        {SocketCall::IoctlSocket, kWSAENOBUFS, DRV_FAILED},
        {SocketCall::SetSockOpt, kWSAEINVAL, DRV_INVALID_ARGUMENT},
        {SocketCall::SetSockOpt, kWSAENOPROTOOPT, DRV_INVALID_ARGUMENT},
        {SocketCall::SetSockOpt, kWSAENOTCONN, DRV_WRONG_STATE},
        {SocketCall::Bind, kWSAEINVAL, DRV_WRONG_STATE},
        {SocketCall::Bind, kWSAEADDRINUSE, DRV_WRONG_STATE},
        {SocketCall::Bind, kWSAEADDRNOTAVAIL, DRV_INVALID_ARGUMENT},
        {SocketCall::Bind, kWSAEACCES, DRV_WRONG_STATE},
        {SocketCall::Bind, kWSAENOBUFS, DRV_NO_RESOURCE},
        {SocketCall::Listen, kWSAEISCONN, DRV_WRONG_STATE},
        {SocketCall::Listen, kWSAEFAULT, DRV_FAILED},
        {SocketCall::Listen, kWSAEMFILE, DRV_NO_RESOURCE},
        {SocketCall::Accept, kWSAEWOULDBLOCK, DRV_PENDING},
        {SocketCall::Accept, kWSAECONNRESET, DRV_WRONG_STATE},
        {SocketCall::Accept, kWSAEINTR, DRV_WRONG_STATE},
        {SocketCall::Accept, kWSAECONNABORTED, DRV_FAILED},
        {SocketCall::Accept, kWSAETIMEDOUT, DRV_FAILED},
        {SocketCall::CloseSocket, kWSAEWOULDBLOCK, DRV_PENDING},
        {SocketCall::CloseSocket, kWSAENOTSOCK, DRV_INVALID_ARGUMENT},
        {SocketCall::CloseSocket, kWSAECONNRESET, DRV_FAILED},
        {SocketCall::Send, kWSAEWOULDBLOCK, DRV_PENDING},
        {SocketCall::Send, kWSAETIMEDOUT, DRV_TIMED_OUT},
        {SocketCall::Send, kWSAEMSGSIZE, DRV_INVALID_ARGUMENT},
        {SocketCall::Send, kWSAEHOSTUNREACH, DRV_WRONG_STATE},
        {SocketCall::Send, kWSAEACCES, DRV_WRONG_STATE},
        {SocketCall::Send, kWSAENOBUFS, DRV_NO_RESOURCE},
        {SocketCall::Send, kWSAECONNRESET, DRV_WRONG_STATE},
        {SocketCall::Recv, kWSAEHOSTUNREACH, DRV_FAILED},
        {SocketCall::Recv, kWSAEACCES, DRV_FAILED},
        {SocketCall::Recv, kWSAENOBUFS, DRV_FAILED},
        {SocketCall::Recv, kWSAESHUTDOWN, DRV_WRONG_STATE},
        {SocketCall::Recv, kWSAETIMEDOUT, DRV_TIMED_OUT},
        {SocketCall::Recv, kWSAEWOULDBLOCK, DRV_PENDING},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mapSocketError(c.call, c.error), c.expected)
            << "call " << static_cast<int>(c.call) << " error " << c.error;
    }
}

// Error 0 gives DRV_FAILED too, so the mapping takes it as settled that the call failed and must
// not be used to find out whether it did.
TEST(WinSockErrorTables, UnknownErrorsGiveTheGeneralFailure) {
    for (SocketCall call :
         {SocketCall::Socket, SocketCall::IoctlSocket, SocketCall::SetSockOpt, SocketCall::Bind, SocketCall::Listen,
          SocketCall::Accept, SocketCall::CloseSocket, SocketCall::Send, SocketCall::Recv}) {
        for (int32_t error : {0, -1, 12345, 10000}) {
            EXPECT_EQ(mapSocketError(call, error), DRV_FAILED);
        }
    }
}

} // namespace
} // namespace Quillet::testing_support::vcom_tests
