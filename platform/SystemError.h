// The calling thread's last system error.
// Every failure of this layer leaves its reason in the last system error (errno here), which the
// program reads as "the last system error".
#pragma once

#include <cstdint>

namespace platform {

// The calling thread's last system error (errno), as the unsigned 32-bit value a result code carries.
uint32_t LastSystemError();
void SetLastSystemError(int error);

}  // namespace platform
