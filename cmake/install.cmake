# Installs the documentation, the example decks and the plot tool beside the
# core2d binary:
# the manual page, the user guide with its images, and core2d-plot as a
# program (it runs on the system's Python 3 with numpy and matplotlib).
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/docs/core2d.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/plot/core2d-plot
        DESTINATION ${CMAKE_INSTALL_BINDIR})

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
        FILES_MATCHING PATTERN "*.dat" PATTERN "*.py")
