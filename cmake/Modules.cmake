# One static library per subsystem folder; sources are globbed so that a new
# module is picked up without editing the build.
function(chargecfg_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# One GoogleTest executable per test folder, registered test by test with CTest;
# LOCALE runs its tests in that locale whatever the machine's.
function(chargecfg_test name)
  cmake_parse_arguments(ARG "" "LOCALE" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE test_support ${ARG_DEPS} GTest::gtest)
  set(locale)
  if(ARG_LOCALE)
    # A property of its own: a second value in ENVIRONMENT would not survive test discovery.
    set(locale ENVIRONMENT_MODIFICATION "LC_ALL=set:${ARG_LOCALE}")
  endif()
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${locale}
    DISCOVERY_TIMEOUT 60)
endfunction()
