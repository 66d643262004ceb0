# The browser program: kestrin-dash.js and kestrin-dash.wasm, with the shipped art and fonts preloaded at
# /assets (see Web.cmake). The page itself is web/index.html; scripts/build-web.sh assembles the site.
target_sources(kd_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../app/kestrin-dash/web/FetchBackend.cpp)
target_link_libraries(kestrin-dash PRIVATE kd_sfxgen)
target_compile_definitions(kestrin-dash PRIVATE KD_SOUND_DIR="${KD_SOUND_DIR}")
# JavaScript library functions the hand-built SDL2 and our EM_JS code call; given in a file, as the '$' in
# their names would not survive the build tool's shell.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/web-library-functions.json
  "[\"$autoResumeAudioContext\", \"$dynCall\", \"$stringToNewUTF8\"]")
set(KD_WEB_LINK_FLAGS
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  -sTOTAL_STACK=1048576
  -sFORCE_FILESYSTEM=1
  -sMODULARIZE=0
  -sINVOKE_RUN=0
  -sEXIT_RUNTIME=0
  -sENVIRONMENT=web
  -sMIN_WEBGL_VERSION=1
  "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free','_kd_menu_open']"
  "-sEXPORTED_RUNTIME_METHODS=['FS','IDBFS','callMain','UTF8ToString','ccall']"
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_CURRENT_BINARY_DIR}/web-library-functions.json"
  -lidbfs.js
  # bin/kestrin-dash.js.symbols names the wasm's functions (for scripts/web/wasm-size.py and CPU profiles);
  # it is not part of the site.
  --emit-symbol-map
  "--preload-file=${PROJECT_SOURCE_DIR}/assets@/assets"
  "--exclude-file=*.md"
  "--exclude-file=*LICENSE*")
target_link_options(kestrin-dash PRIVATE ${KD_WEB_LINK_FLAGS})
set_target_properties(kestrin-dash PROPERTIES SUFFIX ".js")
set_property(TARGET kestrin-dash APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/assets/road_groups.json)
set_property(TARGET kestrin-dash APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/engine/platform/web/BrowserArt.js)
