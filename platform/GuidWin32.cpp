// New GUIDs (Windows: CoCreateGuid).
#include <windows.h>  // before the other Windows headers, which need it

#include <objbase.h>

#include <cstring>

#include "platform/Guid.h"

namespace platform {

bool NewGuid(Guid& guid) {
    GUID created{};
    if (const HRESULT status = CoCreateGuid(&created); FAILED(status)) {
        SetLastError(static_cast<DWORD>(HRESULT_CODE(status)));
        return false;
    }
    guid.data1 = created.Data1;
    guid.data2 = created.Data2;
    guid.data3 = created.Data3;
    std::memcpy(guid.data4, created.Data4, sizeof guid.data4);
    return true;
}

}  // namespace platform
