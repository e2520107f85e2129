# The installed package, end to end: cmake --install into a scratch prefix,
# the consumer project built against it with find_package and with
# pkg-config and run, and the installed command run, all outside the source
# tree and with no data directory given, so the installed tree must find
# its own.
#
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DCASE_FILE=...
#       -DGENERATOR=... -DCXX_COMPILER=... -DVERSION=... -DVERSION_MAJOR=...
#       -DLIBDIR=lib -DINCLUDE_DIR=include/blockmap -DDATA_DIR=share/blockmap/data
#       -DHEADERS="a.h|b/c.h" -P install_test.cmake
cmake_minimum_required(VERSION 3.16)

foreach(var BUILD_DIR WORK_DIR CONSUMER_DIR CASE_FILE GENERATOR CXX_COMPILER VERSION
            VERSION_MAJOR LIBDIR INCLUDE_DIR DATA_DIR HEADERS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "install_test: ${var} is not set")
  endif()
endforeach()

set(prefix "${WORK_DIR}/prefix")
unset(ENV{BLOCKMAP_DATA_DIR})
unset(ENV{BLOCKMAP_SYSTEM_CACHE_DIR})

# Runs a command in WORK_DIR; fails the test with its output when it fails.
# The output is left in `run_output`.
function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install_test: ${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_match what text pattern)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "install_test: ${what}: no match for '${pattern}' in:\n${text}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY "${CASE_FILE}" DESTINATION "${WORK_DIR}")
get_filename_component(case_name "${CASE_FILE}" NAME)

run("cmake --install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")

# Versioned libraries and the public headers, and no other header.
foreach(lib blockmap blockmap_host)
  foreach(name lib${lib}.so lib${lib}.so.${VERSION_MAJOR} lib${lib}.so.${VERSION})
    if(NOT EXISTS "${prefix}/${LIBDIR}/${name}")
      message(FATAL_ERROR "install_test: ${LIBDIR}/${name} is not installed")
    endif()
  endforeach()
endforeach()
string(REPLACE "|" ";" expected "${HEADERS}")
file(GLOB_RECURSE installed RELATIVE "${prefix}/${INCLUDE_DIR}" "${prefix}/include/*")
list(SORT expected)
list(SORT installed)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "install_test: installed headers\n  ${installed}\nare not the public ones\n"
                      "  ${expected}")
endif()

# The consumer, found both ways; it reports the data directory it used.
foreach(find package pkg-config)
  set(build "${WORK_DIR}/consumer-${find}")
  set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
  run("configuring the consumer (${find})"
      "${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${build}" -G "${GENERATOR}"
      "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_PREFIX_PATH=${prefix}"
      "-DBLOCKMAP_FIND=${find}")
  run("building the consumer (${find})" "${CMAKE_COMMAND}" --build "${build}")
  run("running the consumer (${find})" "${build}/map_case" "${WORK_DIR}/ws-${find}"
      "${WORK_DIR}/${case_name}")
  set(out "${run_output}")
  expect_match("consumer (${find})" "${out}" "blockmap ${VERSION} \\(${VERSION}\\)")
  get_filename_component(data_dir "${prefix}/${DATA_DIR}" REALPATH)
  string(FIND "${out}" "data: ${data_dir}\n" at)
  if(at LESS 0)
    message(FATAL_ERROR "install_test: the consumer did not use ${data_dir}:\n${out}")
  endif()
  expect_match("consumer (${find})" "${out}" "KT-100: DTURTURBOEXP +KT-100\n")
  expect_match("consumer (${find})" "${out}" "T-100: DTW TRAYED +T-100-tower\\|")
endforeach()

# The installed command, after the prefix has moved: it finds its libraries
# and its data from its own location.
set(moved "${WORK_DIR}/moved")
file(RENAME "${prefix}" "${moved}")
set(command "${moved}/bin/blockmap")
run("blockmap --version" "${command}" --version)
expect_match("blockmap --version" "${run_output}" "^blockmap ${VERSION}\n$")
run("blockmap init" "${command}" init ws-command --case "${case_name}")
run("blockmap map" "${command}" map ws-command)
expect_match("blockmap map" "${run_output}" "KT-100 \\(GASPRES\\):\n +created +DTURTURBOEXP +KT-100")

# Without its installed data the command fails and names the file it
# looked for, under the prefix.
file(REMOVE "${moved}/${DATA_DIR}/map.json")
execute_process(COMMAND "${command}" init ws-nodata --case "${case_name}"
                WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE rc ERROR_VARIABLE err
                OUTPUT_QUIET)
get_filename_component(moved_data "${moved}/${DATA_DIR}" REALPATH)
string(FIND "${err}" "cannot install the host data: ${moved_data}/map.json" at)
if(rc EQUAL 0 OR at LESS 0)
  message(FATAL_ERROR "install_test: init without installed data gave ${rc}:\n${err}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
