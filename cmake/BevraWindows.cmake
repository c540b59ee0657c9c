# bevra_program_resources(<target> <description> [GUI])
# The Windows resources of a program: the icons, the version and the manifest
# (Resources/windows). A GUI program also gets the toolkit's own resources and
# starts without a console window. Does nothing for other systems.
function(bevra_program_resources target description)
  cmake_parse_arguments(ARG "GUI" "" "" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  set(BEVRA_WINDOWS_RESOURCES ${PROJECT_SOURCE_DIR}/Resources/windows)
  set(BEVRA_FILE_DESCRIPTION ${description})
  set(BEVRA_FILE_NAME ${target})
  # 1.02 -> 1,2,0,0
  math(EXPR _major "${PROJECT_VERSION_MAJOR}")
  math(EXPR _minor "${PROJECT_VERSION_MINOR}")
  set(BEVRA_VERSION_COMMAS "${_major},${_minor},0,0")
  set(BEVRA_WX_RC "")
  if(ARG_GUI)
    # The toolkit's cursors and control images; the manifest is the program's own.
    set(BEVRA_WX_RC "#define wxUSE_NO_MANIFEST 1\n#include \"wx/msw/wx.rc\"")
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${BEVRA_WINDOWS_RESOURCES}/program.rc.in ${rc} @ONLY)
  # A library of its own: the program's C++ flags are not for windres.
  add_library(${target}_resources OBJECT ${rc})
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_resources>)
  # windres finds wx/msw/wx.rc through the flags that wx-config gives it.
  execute_process(COMMAND ${WX_CONFIG} --rescomp OUTPUT_VARIABLE _rescomp
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(_rescomp UNIX_COMMAND "${_rescomp}")
  list(REMOVE_AT _rescomp 0)
  set_source_files_properties(${rc} PROPERTIES
    COMPILE_OPTIONS "${_rescomp}"
    OBJECT_DEPENDS "${BEVRA_WINDOWS_RESOURCES}/bevra.ico;${BEVRA_WINDOWS_RESOURCES}/bevra-32bit.ico;${BEVRA_WINDOWS_RESOURCES}/bevra-manager.manifest")
endfunction()
