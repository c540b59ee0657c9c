# Warnings and sanitizers shared by every target of the project.
add_library(bevra_options INTERFACE)
target_compile_options(bevra_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow
  -Wnon-virtual-dtor -Woverloaded-virtual -Wno-unused-parameter)
# No include directory here: each target sees only the folders of what it links
# (bevra_include_root below), so that an #include against the layers fails to compile.
if(WIN32)
  # <windows.h> without the parts that nothing here uses (and whose macros get in
  # the way), and without its min and max macros.
  target_compile_definitions(bevra_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX)
endif()

if(BEVRA_SANITIZE)
  set(BEVRA_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
  target_compile_options(bevra_options INTERFACE ${BEVRA_SANITIZER_FLAGS})
  target_link_options(bevra_options INTERFACE ${BEVRA_SANITIZER_FLAGS})
endif()

if(BEVRA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "BEVRA_FUZZ needs clang (CXX=clang++)")
  endif()
  set(BEVRA_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_compile_options(bevra_options INTERFACE ${BEVRA_FUZZ_FLAGS})
  target_link_options(bevra_options INTERFACE -fsanitize=address,undefined)
endif()

# bevra_check_links(<owner> <link>...)
# A project library must be defined before anything links it, so the order of
# the top CMakeLists.txt is the dependency order. Imported targets (wx::base,
# PkgConfig::RTMIDI, Threads::Threads, GTest::gtest, ...) and system libraries
# (${CMAKE_DL_LIBS}) come from outside the project and are not checked here.
function(bevra_check_links owner)
  foreach(_link ${ARGN})
    if(_link MATCHES "::" OR _link MATCHES "^(PUBLIC|PRIVATE|INTERFACE)$"
       OR _link MATCHES "^[$-]" OR _link IN_LIST CMAKE_DL_LIBS)
      continue()
    endif()
    if(NOT TARGET ${_link})
      message(FATAL_ERROR "${owner} links ${_link}, which is not defined before it: a library "
        "may only link libraries that come earlier in the order of the top CMakeLists.txt")
    endif()
  endforeach()
endfunction()

# bevra_include_root(<target> <PUBLIC|PRIVATE|INTERFACE> <folder>...)
# Makes the headers of each source folder (a path below the project, such as
# harl/midi) visible to <target> under their usual name ("harl/midi/stream.h")
# and to nothing else. Each folder gets an include root of its own in the build
# tree, <build>/include/<folder>/<folder>/, holding a link to each file of the
# folder but none to its subfolders (harl/midi/ui is a folder of its own). A
# PUBLIC root passes on to what links the target, exactly like the link itself:
# a library sees its own headers and those of what it links, and an #include
# against the layers fails to compile.
function(bevra_include_root target scope)
  foreach(_folder ${ARGN})
    string(REPLACE "/" "_" _name "${_folder}")
    set(_root ${PROJECT_BINARY_DIR}/include/${_name})
    get_property(_done GLOBAL PROPERTY BEVRA_INCLUDE_ROOT_${_name})
    if(NOT _done)
      set(_src ${PROJECT_SOURCE_DIR}/${_folder})
      if(NOT IS_DIRECTORY ${_src})
        message(FATAL_ERROR "${target}: no folder ${_folder} for an include root")
      endif()
      # Made afresh at each configure; a file added to or taken from the folder
      # configures again.
      file(REMOVE_RECURSE ${_root})
      file(MAKE_DIRECTORY ${_root}/${_folder})
      file(GLOB _files LIST_DIRECTORIES false CONFIGURE_DEPENDS ${_src}/*)
      foreach(_file ${_files})
        get_filename_component(_file_name ${_file} NAME)
        file(CREATE_LINK ${_file} ${_root}/${_folder}/${_file_name} SYMBOLIC)
      endforeach()
      set_property(GLOBAL PROPERTY BEVRA_INCLUDE_ROOT_${_name} TRUE)
    endif()
    target_include_directories(${target} ${scope} ${_root})
  endforeach()
endfunction()

# The folder of the CMakeLists.txt being read, relative to the project.
macro(_bevra_current_folder out)
  file(RELATIVE_PATH ${out} ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
endmacro()

# bevra_library(<name> [GUI] SOURCES ... LINKS ...)
# The library's folder is its public include root (bevra_include_root).
# GUI-free libraries get wx::base only; GUI ones also wx::gui.
function(bevra_library name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LINKS" ${ARGN})
  bevra_check_links(${name} ${ARG_LINKS})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC bevra_options ${ARG_LINKS})
  _bevra_current_folder(_folder)
  bevra_include_root(${name} PUBLIC ${_folder})
  if(ARG_GUI)
    target_link_libraries(${name} PUBLIC wx::gui)
  else()
    target_link_libraries(${name} PUBLIC wx::base)
    target_compile_definitions(${name} PRIVATE wxUSE_GUI=0)
  endif()
endfunction()

# Adds the listed subfolders in the order given; each must hold a CMakeLists.txt.
macro(bevra_subdirectories)
  foreach(_dir ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/CMakeLists.txt)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${_dir} has no CMakeLists.txt: "
        "list a folder only when it exists")
    endif()
    add_subdirectory(${_dir})
  endforeach()
endmacro()
