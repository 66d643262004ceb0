# The browser build (WebAssembly with emscripten): the third-party libraries come from KD_WEB_DEPS, the
# prefix scripts/web/third-party.sh builds from Debian's sources; the targets keep the names the desktop
# build finds, so the rest of the project builds unchanged.
set(KD_WEB_DEPS "" CACHE PATH "Prefix of the third-party libraries built for the browser")
if(NOT KD_WEB_DEPS OR NOT EXISTS "${KD_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "KD_WEB_DEPS must name the prefix built by scripts/web/third-party.sh")
endif()
set(KD_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(KD_BUILD_BENCH OFF CACHE BOOL "" FORCE)

# clang 14 crashes splitting one of the game's coroutines at -O2 and above; -Os is also the smallest build.
set(CMAKE_C_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "" FORCE)
# The game throws and catches; emscripten ignores exceptions unless told otherwise.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# The C++ library's missing pieces (<coroutine>, floating-point from_chars).
include_directories(BEFORE SYSTEM ${CMAKE_CURRENT_LIST_DIR}/include)
# clang warns of the experimental coroutine names those headers map, and of a field only gcc's build uses.
add_compile_options(-Wno-deprecated-experimental-coroutine -Wno-unused-private-field)

function(kd_web_library name file)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${KD_WEB_DEPS}/lib/${file}"
                                           INTERFACE_INCLUDE_DIRECTORIES "${KD_WEB_DEPS}/include;${ARGN}")
endfunction()

kd_web_library(SDL2::SDL2 libSDL2.a "${KD_WEB_DEPS}/include/SDL2")
kd_web_library(kd_web_freetype libfreetype.a "${KD_WEB_DEPS}/include/freetype2")
kd_web_library(SDL2_image::SDL2_image libSDL2_image.a "${KD_WEB_DEPS}/include/SDL2")
kd_web_library(SDL2_ttf::SDL2_ttf libSDL2_ttf.a "${KD_WEB_DEPS}/include/SDL2")
set_property(TARGET SDL2_ttf::SDL2_ttf PROPERTY INTERFACE_LINK_LIBRARIES kd_web_freetype)
kd_web_library(SDL2_mixer::SDL2_mixer libSDL2_mixer.a "${KD_WEB_DEPS}/include/SDL2")
kd_web_library(box2d::box2d libbox2d.a)
kd_web_library(SQLite::SQLite3 libsqlite3.a)
kd_web_library(PkgConfig::SODIUM libsodium.a)
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)

# nlohmann-json is headers only: Debian's copy, seen through a folder that holds nothing else.
set(KD_WEB_JSON_DIR "${CMAKE_BINARY_DIR}/web-json-include")
file(MAKE_DIRECTORY "${KD_WEB_JSON_DIR}")
file(CREATE_LINK /usr/include/nlohmann "${KD_WEB_JSON_DIR}/nlohmann" SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${KD_WEB_JSON_DIR}")

# Where the page's file system holds the shipped art and the sounds made at start.
set(KD_ASSET_DIR "/assets")
set(KD_SOUND_DIR "/sounds" CACHE INTERNAL "Folder of the generated sounds")
