# Installs the build to a fresh prefix, builds the consumer project and the README's C++
# example against it (through find_package, then through pkg-config) and runs them, then
# runs scenetool from the prefix. With PYTHON set, the installed Python package then imports
# the file as well.
# Variables: BUILD_DIR, SOURCE_DIR, WORK_DIR, README, COMPILER, CXX_FLAGS, LINKER_FLAGS,
# PLY_FILE, PYTHON and PYTHON_DIR (the package's folder under the prefix; both optional).
file(REMOVE_RECURSE ${WORK_DIR})
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()
# The README's C++ example, exactly as the README shows it.
file(READ ${README} readme)
if(NOT readme MATCHES "```cpp\n([^`]*)```")
  message(FATAL_ERROR "no C++ example in ${README}")
endif()
set(example ${WORK_DIR}/readme_example.cpp)
file(WRITE ${example} "${CMAKE_MATCH_1}")
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G Ninja -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix
    -DREADME_EXAMPLE=${example}
    -DCMAKE_CXX_COMPILER=${COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/read_ply ${PLY_FILE})
message("${output}")
run(${WORK_DIR}/build/readme_example ${PLY_FILE})
message("${output}")
# A file that is not there: the example says so and fails, it does not end in terminate.
execute_process(COMMAND ${WORK_DIR}/build/readme_example ${WORK_DIR}/missing.ply RESULT_VARIABLE result
                ERROR_VARIABLE error)
if(NOT result EQUAL 1 OR NOT error STREQUAL "${WORK_DIR}/missing.ply: no such file\n")
  message(FATAL_ERROR "a missing file gave ${result}: ${error}")
endif()
# The same through pkg-config, for build systems without CMake.
file(GLOB_RECURSE package_file ${WORK_DIR}/prefix/*/meshport.pc)
run(pkg-config --cflags --libs ${package_file})
separate_arguments(flags UNIX_COMMAND "${output}")
separate_arguments(compile_flags UNIX_COMMAND "${CXX_FLAGS}")
separate_arguments(link_flags UNIX_COMMAND "${LINKER_FLAGS}")
run(${COMPILER} ${compile_flags} ${example} ${flags} ${link_flags} -o ${WORK_DIR}/readme_example_pc)
run(${WORK_DIR}/readme_example_pc ${PLY_FILE})
message("${output}")
# The programs work from the installed tree.
run(${WORK_DIR}/prefix/bin/scenetool import ${PLY_FILE})
message("${output}")
if(PYTHON)
  run(${CMAKE_COMMAND} -E env PYTHONPATH=${WORK_DIR}/prefix/${PYTHON_DIR} PYTHONDONTWRITEBYTECODE=1 ${PYTHON}
      ${SOURCE_DIR}/import_scene.py ${PLY_FILE})
  message("${output}")
endif()
set(PREFIX ${WORK_DIR}/prefix)
include(${SOURCE_DIR}/check_thumbnailer.cmake)
