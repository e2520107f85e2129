# The installed package, end to end: cmake --install into a scratch prefix,
# the consumer project built against it with find_package and with
# pkg-config and run, and the installed command run, all outside the source
# tree and with no data directory given, so the installed tree must find
# its own.
#
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DCASE_FILE=...
#       -DGENERATOR=... -DCXX_COMPILER=... -DVERSION=... -DVERSION_MAJOR=...
#       -DLIBDIR=lib -DINCLUDE_DIR=include/blockmap -DDATA_DIR=share/blockmap/data
#       -DHEADERS="a.h|b/c.h" [-DPYTHON=python3 -DPYTHON_DIR=lib/python3.11/site-packages
#       -DPYTHON_PRELOAD=...] -P install_test.cmake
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

# The installed Python package, from the moved prefix: it imports, maps the
# case and runs on the prefix's libraries, not the build tree's.
if(PYTHON)
  set(site "${moved}/${PYTHON_DIR}")
  foreach(file __init__.py __init__.pyi py.typed)
    if(NOT EXISTS "${site}/blockmap/${file}")
      message(FATAL_ERROR "install_test: ${PYTHON_DIR}/blockmap/${file} is not installed")
    endif()
  endforeach()
  set(ENV{PYTHONPATH} "${site}")
  if(PYTHON_PRELOAD)
    set(ENV{LD_PRELOAD} "${PYTHON_PRELOAD}")
    set(ENV{ASAN_OPTIONS} "detect_leaks=0")
  endif()
  run("import blockmap from the prefix" "${PYTHON}" -c [=[
import sys, blockmap
ws = blockmap.Workspace.create("ws-python", sys.argv[1])
report = ws.map()
print("package:", blockmap.__file__)
print("version:", blockmap.__version__)
print("created:", report.totals["created"])
hosts = {line.split()[-1] for line in open("/proc/self/maps") if "libblockmap_host" in line}
print("host:", " ".join(sorted(hosts)))
]=] "${case_name}")
  unset(ENV{PYTHONPATH})
  unset(ENV{LD_PRELOAD})
  get_filename_component(real_site "${site}" REALPATH)
  get_filename_component(real_lib "${moved}/${LIBDIR}" REALPATH)
  expect_match("python" "${run_output}" "package: ${real_site}/blockmap/__init__.py\n")
  expect_match("python" "${run_output}" "version: ${VERSION}\n")
  expect_match("python" "${run_output}" "created: [1-9][0-9]*\n")
  expect_match("python" "${run_output}" "host: ${real_lib}/libblockmap_host[^ ]*\n")
endif()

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
