# Installing Tavelin as a Linux desktop application, and its Debian package:
# the two programs, a desktop entry, the icon in the hicolor theme, AppStream
# metadata, the example board and the manual pages.
include(GNUInstallDirs)

set(TAVELIN_APP_ID org.tavelin.Tavelin)
set(TAVELIN_PACKAGE_MAINTAINER "Tavelin developers <tavelin@example.org>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")
# Dates of the build, or of SOURCE_DATE_EPOCH when it is set.
string(TIMESTAMP TAVELIN_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP TAVELIN_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(share_out ${PROJECT_BINARY_DIR}/share)

# The icons, drawn from the table the window's icon is drawn from. The SVG is
# kept in the sources; a test checks that it still shows that drawing.
add_executable(make_icons packaging/make_icons.cpp)
target_include_directories(make_icons PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(make_icons PRIVATE PNG::PNG)
set(tavelin_icon_sizes 32 64 128 256)
set(generated_files)
foreach(size IN LISTS tavelin_icon_sizes)
  set(png ${share_out}/icons/${size}/tavelin.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${share_out}/icons/${size}
    COMMAND make_icons png ${size} ${png}
    DEPENDS make_icons
    COMMENT "Drawing the ${size} px icon"
    VERBATIM)
  list(APPEND generated_files ${png})
endforeach()

# Manual pages, compressed as Debian installs them. tavelin-batch's is made
# from its --help and --version, so the two always agree.
find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)
set(batch_man ${share_out}/man/tavelin-batch.1)
add_custom_command(OUTPUT ${batch_man}.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${share_out}/man
  # Leak reports of a sanitizer build would end up in the page.
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 -- ${HELP2MAN} --no-info --section=1
          "--name=DC current distribution in a PCB copper layer, without a display"
          --output=${batch_man} $<TARGET_FILE:tavelin-batch>
  # --help names the thread count of the machine it runs on; the page is read
  # on other machines.
  COMMAND sed -i -e "s/(default [0-9]*, the OpenMP maximum)/(default: the OpenMP maximum of the machine)/"
          ${batch_man}
  COMMAND ${GZIP} -9nf ${batch_man}
  DEPENDS tavelin-batch
  COMMENT "Writing the manual page of tavelin-batch from its --help"
  VERBATIM)
set(window_man ${share_out}/man/tavelin.1)
add_custom_command(OUTPUT ${window_man}.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${share_out}/man
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/tavelin.1 ${window_man}
  COMMAND ${GZIP} -9nf ${window_man}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/tavelin.1
  VERBATIM)
list(APPEND generated_files ${batch_man}.gz ${window_man}.gz)

configure_file(packaging/${TAVELIN_APP_ID}.metainfo.xml.in ${share_out}/${TAVELIN_APP_ID}.metainfo.xml @ONLY)
configure_file(packaging/changelog.in ${share_out}/changelog @ONLY)
add_custom_command(OUTPUT ${share_out}/changelog.gz
  COMMAND ${GZIP} -9nkf ${share_out}/changelog
  DEPENDS ${share_out}/changelog
  VERBATIM)
list(APPEND generated_files ${share_out}/changelog.gz)

add_custom_target(tavelin_share ALL DEPENDS ${generated_files})

install(TARGETS tavelin tavelin-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/${TAVELIN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${share_out}/${TAVELIN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS tavelin_icon_sizes)
  install(FILES ${share_out}/icons/${size}/tavelin.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES packaging/icons/tavelin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${window_man}.gz ${batch_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES examples/neck.png examples/neck.cfg DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavelin/examples)
install(FILES packaging/copyright ${share_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavelin)

# The Debian package (cpack -G DEB, see scripts/package.sh). Its dependencies
# come from dpkg-shlibdeps on the installed programs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavelin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TAVELIN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DC current distribution in a PCB copper layer")
# Lines of the long description stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Tavelin computes the DC current distribution in a copper layer of a printed
circuit board, given as a 24-bit BMP or PNG image in which colours mark the
source and sink pads, the substrate and up to four conductor materials. It
solves a resistor network over the pixel grid and shows the current density,
the supply current, the DC resistance between source and sink and the peak
current density.

The package holds the window program tavelin and the command-line tool
tavelin-batch, which runs the same analysis without a display.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TAVELIN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
