# veltrane_add_test(NAME SOURCES... [LIBS libs...])
# One QtTest executable per class under test; GUI tests run on the offscreen platform.
function(veltrane_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELTRANE_SOURCE_DIR=${CMAKE_SOURCE_DIR};LC_ALL=C.UTF-8"
    TIMEOUT 300)
endfunction()
