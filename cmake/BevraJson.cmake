# nlohmann-json, header-only, from Debian's nlohmann-json3-dev: the target
# nlohmann_json::nlohmann_json.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json 3.10 REQUIRED)
  return()
endif()

# A cross build takes the same headers, but must not search the host's
# /usr/include, whose C library headers would stand in for the target's. It
# sees a folder in the build tree that holds nothing but a link to them.
find_path(BEVRA_NLOHMANN_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT BEVRA_NLOHMANN_JSON_INCLUDE)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev")
endif()
set(_bevra_json_root ${PROJECT_BINARY_DIR}/include/nlohmann_json)
file(REMOVE_RECURSE ${_bevra_json_root})
file(MAKE_DIRECTORY ${_bevra_json_root})
file(CREATE_LINK ${BEVRA_NLOHMANN_JSON_INCLUDE}/nlohmann ${_bevra_json_root}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${_bevra_json_root})
