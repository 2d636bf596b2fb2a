# What a host links against.
#
# Natively, `cmake --install` lays out the header, libtarvek.so with its
# symbolic links, the tarvek command, a CMake package (find_package(Tarvek
# CONFIG) gives the target Tarvek::tarvek) and a pkg-config file.
#
# The Windows build also lays out a folder for hosts, package/Tarvek-<version>-win32,
# and a zip of it: Tarvek.dll and tarvek.exe, tarvek.h, Tarvek.def, the MinGW
# import library libTarvek.dll.a, the MSVC-style import library Tarvek.lib and
# a README.txt.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS tarvek EXPORT TarvekTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS tarvek_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/tarvek.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Tarvek)
install(EXPORT TarvekTargets NAMESPACE Tarvek:: DESTINATION ${config_dir})
file(WRITE ${CMAKE_BINARY_DIR}/TarvekConfig.cmake.in [[
@PACKAGE_INIT@
include("${CMAKE_CURRENT_LIST_DIR}/TarvekTargets.cmake")
check_required_components(Tarvek)
]])
configure_package_config_file(${CMAKE_BINARY_DIR}/TarvekConfig.cmake.in
  ${CMAKE_BINARY_DIR}/TarvekConfig.cmake INSTALL_DESTINATION ${config_dir})
# The interface keeps its names and widths within a major version.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TarvekConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TarvekConfig.cmake ${CMAKE_BINARY_DIR}/TarvekConfigVersion.cmake
  DESTINATION ${config_dir})

# The pkg-config file names its folders relative to where it lies, so the
# installed tree can be moved (or installed with --prefix) as a whole.
file(RELATIVE_PATH pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tarvek.pc @ONLY CONTENT [[
prefix=${pcfiledir}/@pc_to_prefix@
libdir=${prefix}/@CMAKE_INSTALL_LIBDIR@
includedir=${prefix}/@CMAKE_INSTALL_INCLUDEDIR@

Name: Tarvek
Description: HEX images, bits, a debug log, wait and progress windows and system utilities
Version: @PROJECT_VERSION@
Libs: -L${libdir} -ltarvek
Cflags: -I${includedir}
]])
if(NOT WIN32)
  install(FILES ${CMAKE_BINARY_DIR}/tarvek.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

if(WIN32)
  # An MSVC-style import library. In an i386 import library a cdecl name
  # carries a leading underscore (_readhex, __imp__readhex) and the import
  # is by name without it, so the DLL's undecorated names are found.
  find_program(TARVEK_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
  set(msvc_import_library ${CMAKE_BINARY_DIR}/lib/Tarvek.lib)
  add_custom_command(OUTPUT ${msvc_import_library}
    COMMAND ${TARVEK_LLVM_DLLTOOL} -m i386 -d ${CMAKE_SOURCE_DIR}/host/Tarvek.def -D Tarvek.dll
            -l ${msvc_import_library}
    DEPENDS host/Tarvek.def
    COMMENT "Making the MSVC-style import library Tarvek.lib"
    VERBATIM)
  install(FILES ${msvc_import_library} host/Tarvek.def DESTINATION ${CMAKE_INSTALL_LIBDIR})

  set(TARVEK_PACKAGE_NAME Tarvek-${PROJECT_VERSION}-win32)
  set(TARVEK_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package/${TARVEK_PACKAGE_NAME})
  set(package_zip ${CMAKE_BINARY_DIR}/package/${TARVEK_PACKAGE_NAME}.zip)
  # Windows users read it in Notepad: CR LF line ends.
  set(package_readme ${CMAKE_BINARY_DIR}/package-README.txt)
  configure_file(cmake/package-README.txt.in ${package_readme} @ONLY NEWLINE_STYLE CRLF)
  add_custom_command(OUTPUT ${package_zip}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${TARVEK_PACKAGE_DIR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TARVEK_PACKAGE_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tarvek> $<TARGET_FILE:tarvek_cli> $<TARGET_LINKER_FILE:tarvek>
            ${msvc_import_library} ${CMAKE_SOURCE_DIR}/include/tarvek.h ${CMAKE_SOURCE_DIR}/host/Tarvek.def
            ${TARVEK_PACKAGE_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${package_readme} ${TARVEK_PACKAGE_DIR}/README.txt
    COMMAND ${CMAKE_COMMAND} -E tar cf ${package_zip} --format=zip ${TARVEK_PACKAGE_NAME}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/package
    DEPENDS tarvek tarvek_cli ${msvc_import_library} include/tarvek.h host/Tarvek.def ${package_readme}
    COMMENT "Laying out package/${TARVEK_PACKAGE_NAME}"
    VERBATIM)
  add_custom_target(tarvek_package ALL DEPENDS ${package_zip})
endif()
