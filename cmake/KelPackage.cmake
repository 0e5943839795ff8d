# The Debian package: `cpack -G DEB` in the native build folder makes
# kelpct32_VERSION_ARCH.deb of everything `cmake --install` installs, under
# /usr, with its library dependencies found by dpkg-shlibdeps. Its
# maintainer scripts register the gdk-pixbuf loader and the MIME type.
set(CPACK_PACKAGE_NAME kelpct32)
set(CPACK_PACKAGE_VENDOR "kelpct32 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "QuickDraw PICT reader and writer: library, pctconv, desktop loaders")
set(CPACK_PACKAGE_DESCRIPTION
  "Reads and writes QuickDraw PICT pictures: the plug-in library libkelpct32 with its\n\
headers, CMake package and pkg-config file, the pctconv converter, a gdk-pixbuf loader\n\
and Qt 6 and Qt 5 image-format plug-ins so that GTK and Qt applications open PICT\n\
files, the image/x-pict MIME type and a thumbnailer entry.")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "kelpct32 developers <kelpct32@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${PROJECT_BINARY_DIR}/bin")
# What the maintainer scripts and the thumbnailer entry call.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "shared-mime-info, libgdk-pixbuf-2.0-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgdk-pixbuf2.0-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
foreach(script postinst postrm)
  configure_file("${PROJECT_SOURCE_DIR}/cmake/debian/${script}.in"
                 "${PROJECT_BINARY_DIR}/debian/${script}" @ONLY)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${PROJECT_BINARY_DIR}/debian/postinst;${PROJECT_BINARY_DIR}/debian/postrm")
set(CPACK_GENERATOR DEB)
include(CPack)
