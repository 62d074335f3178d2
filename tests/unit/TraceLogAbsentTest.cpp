#include <gtest/gtest.h>

#include "core/TraceLog.h"

namespace {

// No logging library lies beside this test program: every call reports index 21 and nothing breaks.
TEST(TraceLogAbsent, EveryCallReportsASystemFailureAndTheProgramGoesOn) {
    wchar_t path[260] = {};
    EXPECT_EQ(MessageIndexOf(LogGetDefaultPath(path, 260)), kMsgSystemApi);
    EXPECT_EQ(MessageIndexOf(LogOpen(L"user.log", kLogFileLimit, kLogTotalLimit)), kMsgSystemApi);
    EXPECT_EQ(MessageIndexOf(LogPrint(L"%S %d nRet=0x%016llX\n", ".\\main", 1, 0ULL)), kMsgSystemApi);
    EXPECT_EQ(MessageIndexOf(LogClose()), kMsgSystemApi);
    EXPECT_EQ(path[0], L'\0');
}

}  // namespace
