# quillon_add_module(<target> [CORE|GUI] SOURCES ... DEPS ...)
# One static library per folder and layer. CORE modules link Qt Core and
# Network only; GUI modules may link Widgets.
function(quillon_add_module target)
  cmake_parse_arguments(ARG "CORE;GUI" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC Qt6::Core Qt6::Network ${ARG_DEPS})
  if(ARG_GUI)
    find_package(Qt6 REQUIRED COMPONENTS Gui Widgets)
    target_link_libraries(${target} PUBLIC Qt6::Widgets)
  endif()
endfunction()

# quillon_add_test(<name> SOURCES ... DEPS ... [GUI])
# A GoogleTest executable whose main creates a QCoreApplication (or a
# QApplication for GUI tests, run offscreen: the main sets QT_QPA_PLATFORM).
function(quillon_add_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE quillon_testsupport_gui)
  else()
    target_link_libraries(${name} PRIVATE quillon_testsupport)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
