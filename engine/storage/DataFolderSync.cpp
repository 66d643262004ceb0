#include "engine/storage/DataFolderSync.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace kd {

void dataFolderWritten() {
#ifdef __EMSCRIPTEN__
    // clang-format off
    EM_ASM({ if (Module.kdPersist) Module.kdPersist(); });
    // clang-format on
#endif
}

} // namespace kd
