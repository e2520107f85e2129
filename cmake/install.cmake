# What `cmake --install BUILD --prefix P` puts under P:
#   lib/       libblockmap.so.<version> and libblockmap_host.so.<version>
#              with their SONAME links, cmake/blockmap/ (the CMake package)
#              and pkgconfig/blockmap.pc
#   bin/       the blockmap command
#   include/blockmap/  the module's contract headers (include/blockmap/ of
#              the source tree) and host/, the host headers they and
#              integrators need; no internal header
#   share/blockmap/    data/ (the host's data) and exports/ (blockmap.map,
#              blockmap.def)
#   share/doc/blockmap/  README, docs, examples (with the consumer project)
#   lib/python3.X/site-packages/blockmap/  the Python package, when built
# Every installed path is relative to the prefix: the command and the
# libraries find each other and the data from their own location, so the
# tree may be installed anywhere and moved.
include(CMakePackageConfigHelpers)

set(BLOCKMAP_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/blockmap")
set(BLOCKMAP_INCLUDE_DIR "${CMAKE_INSTALL_INCLUDEDIR}/blockmap")

install(TARGETS blockmap blockmap_host EXPORT blockmapTargets
        LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(TARGETS blockmap_cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

install(FILES ${BLOCKMAP_EXPORT_HEADERS} DESTINATION "${BLOCKMAP_INCLUDE_DIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/host/include/host" DESTINATION "${BLOCKMAP_INCLUDE_DIR}"
        FILES_MATCHING PATTERN "*.h")

install(DIRECTORY "${PROJECT_SOURCE_DIR}/data/" DESTINATION "${BLOCKMAP_INSTALL_DATA_DIR}")
install(FILES "${PROJECT_SOURCE_DIR}/exports/blockmap.map" "${PROJECT_SOURCE_DIR}/exports/blockmap.def"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/blockmap/exports")
install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs" "${PROJECT_SOURCE_DIR}/examples"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# The CMake package: find_package(blockmap 0.1) and blockmap::blockmap,
# blockmap::host.
install(EXPORT blockmapTargets NAMESPACE blockmap:: DESTINATION "${BLOCKMAP_CMAKE_DIR}")
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/blockmapConfig.cmake.in"
                              "${PROJECT_BINARY_DIR}/blockmapConfig.cmake"
                              INSTALL_DESTINATION "${BLOCKMAP_CMAKE_DIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/blockmapConfigVersion.cmake"
                                 COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/blockmapConfig.cmake"
              "${PROJECT_BINARY_DIR}/blockmapConfigVersion.cmake"
        DESTINATION "${BLOCKMAP_CMAKE_DIR}")

# pkg-config: the prefix is found from the .pc file's own folder.
file(RELATIVE_PATH BLOCKMAP_PC_PREFIX "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig"
     "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" BLOCKMAP_PC_PREFIX "${BLOCKMAP_PC_PREFIX}")
set(BLOCKMAP_PC_LINK_FLAGS "")
if(BLOCKMAP_SANITIZE)
  set(BLOCKMAP_PC_LINK_FLAGS "-fsanitize=address,undefined")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/blockmap.pc.in" "${PROJECT_BINARY_DIR}/blockmap.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/blockmap.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

if(BLOCKMAP_TESTS)
  # Installs this build into a scratch prefix, builds the consumer project
  # against it both ways and runs it and the installed command outside the
  # source tree.
  file(GLOB expected_headers RELATIVE "${PROJECT_SOURCE_DIR}/include/blockmap"
       "${PROJECT_SOURCE_DIR}/include/blockmap/*.h")
  file(GLOB host_headers RELATIVE "${PROJECT_SOURCE_DIR}/host/include"
       "${PROJECT_SOURCE_DIR}/host/include/host/*.h")
  list(APPEND expected_headers ${host_headers})
  string(REPLACE ";" "|" expected_headers "${expected_headers}")
  set(python_args "")
  if(TARGET blockmap_python)
    set(python_args "-DPYTHON=${Python_EXECUTABLE}" "-DPYTHON_DIR=${BLOCKMAP_PYTHON_INSTALL_DIR}"
                    "-DPYTHON_PRELOAD=${BLOCKMAP_PYTHON_PRELOAD}")
  endif()
  add_test(NAME install_package
           COMMAND ${CMAKE_COMMAND}
                   -DBUILD_DIR=${PROJECT_BINARY_DIR}
                   -DWORK_DIR=${PROJECT_BINARY_DIR}/install_test
                   -DCONSUMER_DIR=${PROJECT_SOURCE_DIR}/examples/consumer
                   -DCASE_FILE=${PROJECT_SOURCE_DIR}/examples/gas_plant.json
                   -DGENERATOR=${CMAKE_GENERATOR}
                   -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
                   -DVERSION=${PROJECT_VERSION}
                   -DVERSION_MAJOR=${PROJECT_VERSION_MAJOR}
                   -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
                   -DINCLUDE_DIR=${BLOCKMAP_INCLUDE_DIR}
                   -DDATA_DIR=${BLOCKMAP_INSTALL_DATA_DIR}
                   -DHEADERS=${expected_headers}
                   ${python_args}
                   -P ${CMAKE_CURRENT_LIST_DIR}/install_test.cmake)
endif()
