# Installs the documentation, the example decks and the plot tool beside the
# core2d binary:
# the manual page, the user guide with its images, and core2d-plot as a
# program (it runs on the system's Python 3 with numpy and matplotlib).
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/docs/core2d.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The plot tool and the Python examples run on the package core2d: only with it.
if(TARGET _core2d)
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/plot/core2d-plot
          DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(CORE2D_EXAMPLE_PATTERNS PATTERN "*.dat" PATTERN "*.py")
else()
  set(CORE2D_EXAMPLE_PATTERNS PATTERN "*.dat" PATTERN "python" EXCLUDE)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/docs/guide.md ${PROJECT_SOURCE_DIR}/docs/command-line.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The guide shows these images by relative path (images/...).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/images
        DESTINATION ${CMAKE_INSTALL_DOCDIR}
        FILES_MATCHING PATTERN "*.png")
# The example decks beside the guide, which runs them (examples/<deck>.dat);
# the manual page's EXAMPLES copy them from there.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        FILES_MATCHING ${CORE2D_EXAMPLE_PATTERNS})
