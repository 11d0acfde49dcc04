# Small helpers shared by the folders' CMakeLists.

# Adds every immediate sub-folder of DIR that has a CMakeLists.txt.
function(mirt_add_child_dirs dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${CMAKE_SOURCE_DIR}/${dir}/${child})
    endif()
  endforeach()
endfunction()

# mirt_add_test(NAME name SOURCES ... LIBS ... [GUI])
# A GoogleTest program run by CTest. GUI tests get a main that starts the
# platform's application object first and run on the offscreen platform.
function(mirt_add_test)
  cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  if(T_GUI)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} mirt_test_gui_main GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MIRT_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data"
    TIMEOUT 600)
endfunction()

# mirt_add_library(NAME name [LIBS ...]): a static library of the .cpp files in
# the calling folder (an interface library while the folder has none yet).
# Everything includes from src/, e.g. #include "archive/topic_list.h".
function(mirt_add_library)
  cmake_parse_arguments(L "" "NAME" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${L_NAME} STATIC ${sources})
    target_include_directories(${L_NAME} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${L_NAME} PUBLIC ${L_LIBS})
  else()
    add_library(${L_NAME} INTERFACE)
    target_include_directories(${L_NAME} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${L_NAME} INTERFACE ${L_LIBS})
  endif()
endfunction()

# mirt_add_fuzzer(NAME name SOURCES ... LIBS ... [SEEDS folder ...]): a
# libFuzzer program, built with `make fuzz` (clang, address and
# undefined-behaviour sanitizers). In a build with tests it becomes instead a
# test that replays the folder's corpus/ (and the SEEDS folders, fixtures that
# serve as seeds too) through the same entry point once.
function(mirt_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS;SEEDS" ${ARGN})
  if(NOT MIRT_FUZZ)
    add_executable(${F_NAME}_replay ${F_SOURCES} ${CMAKE_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    target_include_directories(${F_NAME}_replay PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${F_NAME}_replay PRIVATE ${F_LIBS})
    add_test(NAME ${F_NAME}_corpus COMMAND ${F_NAME}_replay ${CMAKE_CURRENT_SOURCE_DIR}/corpus ${F_SEEDS})
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_include_directories(${F_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
endfunction()

# mirt_add_scaled_run(NAME test SCALE factor): runs a GUI test program once more
# on a screen of that device pixel ratio (test name + "_at_" + percent), so
# that what it checks holds on high-density screens too.
function(mirt_add_scaled_run)
  cmake_parse_arguments(S "" "NAME;SCALE;PERCENT" "" ${ARGN})
  add_test(NAME ${S_NAME}_at_${S_PERCENT} COMMAND ${S_NAME})
  set_tests_properties(${S_NAME}_at_${S_PERCENT} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=${S_SCALE};MIRT_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data"
    TIMEOUT 600)
endfunction()
