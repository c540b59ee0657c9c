# Two imported targets over wxWidgets: wx::base (no GUI) and wx::gui (everything).
# Kept apart so that a GUI-free library cannot pull in the GUI by accident:
# bevra_library compiles GUI-free libraries with wxUSE_GUI=0 (privately, so
# that GUI code including their headers still sees the one wx configuration).
find_program(WX_CONFIG NAMES wx-config REQUIRED)

function(_bevra_wx_query out)
  execute_process(COMMAND ${WX_CONFIG} ${ARGN} OUTPUT_VARIABLE _v OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "-DwxUSE_GUI=0" "" _v "${_v}")
  separate_arguments(_v UNIX_COMMAND "${_v}")
  set(${out} "${_v}" PARENT_SCOPE)
endfunction()

_bevra_wx_query(_wx_base_cflags --cxxflags base)
_bevra_wx_query(_wx_base_libs --libs base)
_bevra_wx_query(_wx_gui_cflags --cxxflags)
_bevra_wx_query(_wx_gui_libs --libs xrc,html,xml,adv,core,net,base)

add_library(wx_base_iface INTERFACE)
target_compile_options(wx_base_iface INTERFACE ${_wx_base_cflags})
target_link_libraries(wx_base_iface INTERFACE ${_wx_base_libs})
add_library(wx::base ALIAS wx_base_iface)

add_library(wx_gui_iface INTERFACE)
target_compile_options(wx_gui_iface INTERFACE ${_wx_gui_cflags})
target_link_libraries(wx_gui_iface INTERFACE ${_wx_gui_libs})
add_library(wx::gui ALIAS wx_gui_iface)
