# kd_engine_library(NAME [SOURCES FILE...] [EXCEPT FILE...] [PUBLIC LIB...] [PRIVATE LIB...]): the engine
# leaf library kd_engine_NAME, built from SOURCES (paths relative to the calling folder) or, without them,
# from every .cpp of the calling folder but those named by EXCEPT (a folder's upper leaf takes those). PUBLIC names what its headers include, PRIVATE what only its sources use; engine
# headers are included from the repository root ("engine/core/Log.h"). docs/architecture.md lists the leaves.
# The fuzz build includes this file too, so both builds make each leaf the same way.
get_filename_component(KD_ENGINE_INCLUDE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

function(kd_engine_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;EXCEPT;PUBLIC;PRIVATE" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kd_engine_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  else()
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(except ${ARG_EXCEPT})
      if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${except})
        message(FATAL_ERROR "kd_engine_library(${name}): EXCEPT names a missing source ${except}")
      endif()
      list(REMOVE_ITEM ARG_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${except})
    endforeach()
  endif()
  foreach(src ${ARG_SOURCES})
    if(NOT EXISTS ${src})
      message(FATAL_ERROR "kd_engine_library(${name}): missing source ${src}")
    endif()
  endforeach()
  add_library(kd_engine_${name} STATIC ${ARG_SOURCES})
  target_include_directories(kd_engine_${name} PUBLIC ${KD_ENGINE_INCLUDE_ROOT})
  target_link_libraries(kd_engine_${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()
