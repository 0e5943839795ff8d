# What `cmake --install` puts in place natively: the plug-in library with a
# versioned soname and the platform library it needs, the public headers, a
# CMake package (find_package(kelpct32): kelpct::kelpct32, kelpct::platform)
# and a pkg-config file. pctconv and the desktop loaders install their own
# files from their folders.
include(CMakePackageConfigHelpers)

set(KELPCT_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/kelpct32")

set_target_properties(kel_platform PROPERTIES EXPORT_NAME platform)
install(TARGETS kelpct32 kel_platform EXPORT kelpct32Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES
  "${PROJECT_SOURCE_DIR}/include/kelpct32.h"
  "${PROJECT_SOURCE_DIR}/include/kelpct32_host.h"
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT kelpct32Targets NAMESPACE kelpct:: DESTINATION "${KELPCT_CMAKE_DIR}")
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/kelpct32Config.cmake.in"
  "${PROJECT_BINARY_DIR}/kelpct32Config.cmake" INSTALL_DESTINATION "${KELPCT_CMAKE_DIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/kelpct32ConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/kelpct32Config.cmake"
  "${PROJECT_BINARY_DIR}/kelpct32ConfigVersion.cmake" DESTINATION "${KELPCT_CMAKE_DIR}")

# Relocatable: the prefix is found from the file's own place, so that an
# install under any --prefix (or a package) needs no editing.
file(RELATIVE_PATH KELPCT_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
configure_file("${PROJECT_SOURCE_DIR}/cmake/kelpct32.pc.in" "${PROJECT_BINARY_DIR}/kelpct32.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/kelpct32.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
