# Shared build settings and helpers for every layer.

set(VX3D_ROOT ${CMAKE_SOURCE_DIR})

add_library(vx3d_settings INTERFACE)
target_include_directories(vx3d_settings INTERFACE ${VX3D_ROOT})
target_compile_options(vx3d_settings INTERFACE -Wall -Wextra)
if(VX3D_WERROR)
  target_compile_options(vx3d_settings INTERFACE -Werror)
endif()
if(VX3D_SANITIZE)
  target_compile_options(vx3d_settings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vx3d_settings INTERFACE -fsanitize=address,undefined)
endif()
if(VX3D_TSAN)
  target_compile_options(vx3d_settings INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vx3d_settings INTERFACE -fsanitize=thread)
endif()

# vx3d_library(NAME DIR...): a static library of every .cpp directly in the given directories.
function(vx3d_library name)
  set(sources)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC vx3d_settings)
endfunction()

# vx3d_add_tests(DIR LIB...): one test program per DIR/tests/*.cpp, linked with LIB... and GoogleTest.
# Shared test helpers live in DIR/tests/support (headers, and .cpp files linked into each program).
function(vx3d_add_tests dir)
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${dir}/tests/support/*.cpp)
  file(RELATIVE_PATH rel ${VX3D_ROOT} ${dir})
  string(REPLACE "/" "_" prefix "${rel}")
  foreach(test ${tests})
    get_filename_component(stem ${test} NAME_WE)
    set(target test_${prefix}_${stem})
    add_executable(${target} ${test} ${support})
    target_link_libraries(${target} PRIVATE ${ARGN} vx3d_settings GTest::gtest_main GTest::gmock Threads::Threads)
    target_compile_definitions(${target} PRIVATE VX3D_TEST_DATA_DIR="${dir}/tests/data" VX3D_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 120
      PROPERTIES ENVIRONMENT "VEXOR_WINDOW=headless;VEXOR_TEST=1" TIMEOUT 300)
  endforeach()
endfunction()
