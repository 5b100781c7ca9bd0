# Release packages made by CPack from the install rules (`cpack` in a build
# directory), named core2d<sep><version>...:
#   Linux (Debian):  core2d_<version>_<arch>.deb, installed under /usr, with
#                    the Python package for the interpreter it was built for
#                    and the Debian packages that the program, core2d-study
#                    and core2d-plot need
#   Windows:         core2d-<version>-windows-x86_64.zip   (bin/core2d.exe ...)
#   other Linux:     core2d-<version>-linux-<processor>.tar.gz
# tools/release.sh makes them all.
set(CPACK_PACKAGE_NAME core2d)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "core2d")
set(CPACK_PACKAGE_CONTACT "core2d developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "steady-state one-group neutron flux and KEFF of a two-dimensional reflected reactor core")
set(CPACK_PACKAGE_DESCRIPTION
    "core2d computes the steady-state neutron flux and the effective multiplication factor KEFF of a
two-dimensional reactor core (a core disc and a reflector ring in a square region) in one energy
group: five-point finite differences, power iteration on the fission source, and one of four inner
solvers (point Jacobi, Gauss-Seidel, point over-relaxation, line over-relaxation). Its outputs are
the same bytes on every platform.")
set(CPACK_STRIP_FILES ON)
# The archives unpack into core2d-<version>/ ; the Debian package has no top folder.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "core2d-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR}")
elseif(CMAKE_CROSSCOMPILING OR NOT EXISTS /usr/bin/dpkg)
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME "core2d-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
else()
  set(CPACK_GENERATOR DEB)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE CORE2D_DEB_ARCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CORE2D_DEB_ARCH})
  set(CPACK_DEBIAN_FILE_NAME "core2d_${PROJECT_VERSION}_${CORE2D_DEB_ARCH}.deb")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The C and C++ libraries the program and the extension link, found by
  # dpkg-shlibdeps (dpkg-dev).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CORE2D_DEB_DEPENDS)
  if(TARGET _core2d)
    # The extension is built for one interpreter (its ABI tag names the minor
    # version): the package holds to that python3.
    execute_process(COMMAND ${PYTHON_EXECUTABLE} -c "import sys; print('%d.%d' % sys.version_info[:2])"
                    OUTPUT_VARIABLE CORE2D_PY_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\2" CORE2D_PY_MINOR "${CORE2D_PY_VERSION}")
    math(EXPR CORE2D_PY_NEXT "${CORE2D_PY_MINOR} + 1")
    # core2d (numpy), core2d-plot (matplotlib), core2d-study (pandas, tqdm);
    # the critical search wants SciPy, a cluster Dask's scheduler, Run.to_xarray
    # xarray.
    list(APPEND CORE2D_DEB_DEPENDS "python3 (>= ${CORE2D_PY_VERSION})" "python3 (<< 3.${CORE2D_PY_NEXT})"
         python3-numpy python3-matplotlib python3-pandas python3-tqdm)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-scipy")
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-distributed, python3-xarray")
    if(IS_ABSOLUTE "${CORE2D_PYTHON_INSTALL_DIR}")
      set(CORE2D_DEB_PYTHON_DIR "${CORE2D_PYTHON_INSTALL_DIR}")
    else()
      set(CORE2D_DEB_PYTHON_DIR "${CPACK_PACKAGING_INSTALL_PREFIX}/${CORE2D_PYTHON_INSTALL_DIR}")
    endif()
    configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/prerm.in ${PROJECT_BINARY_DIR}/debian/prerm @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/prerm)
  endif()
  string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS ${CORE2D_DEB_DEPENDS})
endif()
include(CPack)
