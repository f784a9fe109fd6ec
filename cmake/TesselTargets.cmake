# Target helpers shared by every module: warnings, precompiled headers, globbed sources and the
# layer rules (which module may include what).

set(TESSEL_ENGINE_ROOT ${CMAKE_SOURCE_DIR}/TesselEngine)
set(TESSEL_SOURCES_ROOT ${CMAKE_SOURCE_DIR}/Sources)

function(tessel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(TESSEL_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Standard library and QtCore headers nearly every file pulls in; GUI targets add QtGui/QtWidgets.
function(tessel_precompile target)
  cmake_parse_arguments(ARG "GUI;WIDGETS" "" "" ${ARGN})
  set(headers <algorithm> <atomic> <cstdint> <functional> <map> <memory> <mutex> <optional>
    <string> <string_view> <unordered_map> <utility> <vector>
    <QtCore/QByteArray> <QtCore/QHash> <QtCore/QList> <QtCore/QObject> <QtCore/QString>
    <QtCore/QStringList> <QtCore/QVariant>)
  if(ARG_GUI OR ARG_WIDGETS)
    list(APPEND headers <QtGui/QColor> <QtGui/QPainter> <QtGui/QImage>)
  endif()
  if(ARG_WIDGETS)
    list(APPEND headers <QtWidgets/QWidget>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# Sources of a module folder; EXCLUDE takes regexes matched against paths relative to DIR.
function(tessel_glob_sources out dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  set(kept)
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel ${dir} ${f})
    set(skip OFF)
    foreach(rx IN LISTS ARG_EXCLUDE)
      if(rel MATCHES "${rx}")
        set(skip ON)
      endif()
    endforeach()
    if(NOT skip)
      list(APPEND kept ${f})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# tessel_add_library(NAME SHARED|STATIC DIR dir [EXCLUDE rx...] [FORBID rule...] [GUI] [WIDGETS])
function(tessel_add_library name kind)
  cmake_parse_arguments(ARG "GUI;WIDGETS" "DIR" "EXCLUDE;FORBID" ${ARGN})
  tessel_glob_sources(srcs ${ARG_DIR} EXCLUDE ${ARG_EXCLUDE})
  add_library(${name} ${kind} ${srcs})
  tessel_warnings(${name})
  set(pch_flags)
  if(ARG_GUI)
    list(APPEND pch_flags GUI)
  endif()
  if(ARG_WIDGETS)
    list(APPEND pch_flags WIDGETS)
  endif()
  tessel_precompile(${name} ${pch_flags})
  if(kind STREQUAL "SHARED")
    set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    install(TARGETS ${name} LIBRARY DESTINATION lib)
  endif()
  foreach(rule IN LISTS ARG_FORBID)
    set_property(GLOBAL APPEND PROPERTY TESSEL_LAYER_TARGETS ${name})
    set_property(GLOBAL APPEND PROPERTY TESSEL_LAYER_RULE_${name} ${rule})
  endforeach()
  set_property(GLOBAL PROPERTY TESSEL_LAYER_SOURCES_${name} ${srcs})
endfunction()

# Include patterns a layer must not use. Linking decides the include paths too, but the Qt include
# root makes <QtWidgets/...> reachable from any Qt target, so that form is checked here.
set(TESSEL_FORBID_GUI "#[ \t]*include[ \t]*[<\"]Qt(Gui|Widgets|Svg|SvgWidgets|Qml|Quick|OpenGL|PrintSupport|Multimedia)[/>\"]")
set(TESSEL_FORBID_WIDGETS "#[ \t]*include[ \t]*[<\"]Qt(Widgets|SvgWidgets|PrintSupport)[/>\"]")
set(TESSEL_FORBID_ENGINE_AND_APP "#[ \t]*include[ \t]*[<\"][^>\"]*(TesselEngine|TesselCore|TesselPluginAPI|TesselAudioIO|TesselVideoIO|TesselVideoCache|TesselApp|TesselPlayback|TesselCsound|TesselScripting|TesselPlugins|TesselMIDIIO|TesselMusicXMLIO|TesselNotation)[/.]")

# Engine libraries link Qt6::Core (and each other) only.
function(tessel_require_core_only target)
  get_target_property(libs ${target} LINK_LIBRARIES)
  foreach(lib IN LISTS libs)
    if(lib MATCHES "Qt6::(Gui|Widgets|Svg|SvgWidgets|Qml|Quick|OpenGL)" OR lib MATCHES "Tessel(UIKit|App)")
      message(FATAL_ERROR "${target} is an engine library and must not link ${lib}")
    endif()
  endforeach()
endfunction()

function(tessel_check_layers)
  get_property(targets GLOBAL PROPERTY TESSEL_LAYER_TARGETS)
  list(REMOVE_DUPLICATES targets)
  foreach(t IN LISTS targets)
    get_property(rules GLOBAL PROPERTY TESSEL_LAYER_RULE_${t})
    get_property(srcs GLOBAL PROPERTY TESSEL_LAYER_SOURCES_${t})
    set(stamp ${CMAKE_BINARY_DIR}/layer-checks/${t}.stamp)
    set(listfile ${CMAKE_BINARY_DIR}/layer-checks/${t}.files)
    string(REPLACE ";" "\n" body "${srcs}")
    file(WRITE ${listfile}.in "${body}\n")
    configure_file(${listfile}.in ${listfile} COPYONLY)
    set(rulefile ${CMAKE_BINARY_DIR}/layer-checks/${t}.rules)
    string(REPLACE ";" "\n" rbody "${rules}")
    file(WRITE ${rulefile}.in "${rbody}\n")
    configure_file(${rulefile}.in ${rulefile} COPYONLY)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DTARGET=${t} -DFILES=${listfile} -DRULES=${rulefile} -DSTAMP=${stamp}
              -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayer.cmake
      DEPENDS ${srcs} ${listfile} ${rulefile} ${CMAKE_SOURCE_DIR}/cmake/CheckLayer.cmake
      COMMENT "Checking the include rules of ${t}" VERBATIM)
    add_custom_target(${t}_layer_check DEPENDS ${stamp})
    add_dependencies(${t} ${t}_layer_check)
  endforeach()
endfunction()
