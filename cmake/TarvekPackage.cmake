# What a host links against.
#
# Natively, `cmake --install` lays out the header, libtarvek.so with its
# symbolic links, the tarvek command, a CMake package (find_package(Tarvek
# CONFIG) gives the target Tarvek::tarvek) and a pkg-config file.
#
# The Windows build also lays out a folder for hosts, package/Tarvek-<version>-win32
# (the 64-bit build: -win64),
# and a zip of it: Tarvek.dll and tarvek.exe, tarvek.h, Tarvek.def, the MinGW
# import library libTarvek.dll.a, the MSVC-style import library Tarvek.lib,
# the same four of the image library (TarvekImage.dll, tarvek_image.h,
# TarvekImage.def, libTarvekImage.dll.a, TarvekImage.lib) and a README.txt.
#
# What ships is stripped, and names its debug file in a .gnu_debuglink
# section: installed, the debug files lie in .debug beside the binaries, where
# gdb looks; the package's lie in package/Tarvek-<version>-win32-debug (-win64-debug). The
# build tree keeps its binaries whole for the tests (which load the build's
# library), the sanitizer builds and a debugger.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "No objcopy found: the shipped binaries are stripped with it.")
endif()
if(WIN32)
  # No loader reads a PE file's COFF symbol table; the debug file keeps it.
  set(strip_option --strip-all)
else()
  # A shared object keeps the dynamic symbols it exports.
  set(strip_option --strip-unneeded)
endif()
set(split_debug_info ${CMAKE_SOURCE_DIR}/cmake/split_debug_info.cmake)

# tarvek_install_stripped(target destination): strips the copy of target that
# install(TARGETS) laid into destination; its debug file goes to
# destination/.debug.
function(tarvek_install_stripped target destination)
  set(prefix "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}")
  set(installed "${prefix}/${destination}/$<TARGET_FILE_NAME:${target}>")
  set(debug_file "${prefix}/${destination}/.debug/$<TARGET_FILE_NAME:${target}>.debug")
  install(CODE "
    message(STATUS \"Stripping: ${installed} (debug information: ${debug_file})\")
    execute_process(COMMAND \"${CMAKE_COMMAND}\" \"-DOBJCOPY=${CMAKE_OBJCOPY}\" -DSTRIP_OPTION=${strip_option}
                            \"-DBINARY=${installed}\" \"-DSHIPPED=${installed}\" \"-DDEBUG_FILE=${debug_file}\"
                            -P \"${split_debug_info}\"
                    COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"${debug_file}\")")
endfunction()

# The binaries that ship: the library, the image library beside it and the
# command. On Windows tests/windows_module_test.cpp checks the imports and the
# PE header of each.
set(TARVEK_SHIPPED_BINARIES tarvek tarvek_image_module tarvek_cli)

install(TARGETS tarvek EXPORT TarvekTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS tarvek_image_module EXPORT TarvekTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
set_target_properties(tarvek_image_module PROPERTIES EXPORT_NAME tarvek_image)
install(TARGETS tarvek_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(WIN32)
  tarvek_install_stripped(tarvek ${CMAKE_INSTALL_BINDIR})
  tarvek_install_stripped(tarvek_image_module ${CMAKE_INSTALL_BINDIR})
else()
  tarvek_install_stripped(tarvek ${CMAKE_INSTALL_LIBDIR})
  tarvek_install_stripped(tarvek_image_module ${CMAKE_INSTALL_LIBDIR})
endif()
tarvek_install_stripped(tarvek_cli ${CMAKE_INSTALL_BINDIR})
install(FILES include/tarvek.h include/tarvek_image.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(NOT WIN32)
  # The command's manual page and its bash completion.
  install(FILES tools/tarvek.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES tools/tarvek.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME tarvek)
endif()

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
    COMMAND ${TARVEK_LLVM_DLLTOOL} -m ${TARVEK_DLLTOOL_MACHINE} -d ${CMAKE_SOURCE_DIR}/module/Tarvek.def -D Tarvek.dll
            -l ${msvc_import_library}
    DEPENDS module/Tarvek.def
    COMMENT "Making the MSVC-style import library Tarvek.lib"
    VERBATIM)
  set(image_def_file ${CMAKE_SOURCE_DIR}/image_module/TarvekImage.def)
  set(msvc_image_import_library ${CMAKE_BINARY_DIR}/lib/TarvekImage.lib)
  add_custom_command(OUTPUT ${msvc_image_import_library}
    COMMAND ${TARVEK_LLVM_DLLTOOL} -m ${TARVEK_DLLTOOL_MACHINE} -d ${image_def_file} -D TarvekImage.dll
            -l ${msvc_image_import_library}
    DEPENDS image_module/TarvekImage.def
    COMMENT "Making the MSVC-style import library TarvekImage.lib"
    VERBATIM)
  install(FILES ${msvc_import_library} module/Tarvek.def ${msvc_image_import_library} ${image_def_file}
          DESTINATION ${CMAKE_INSTALL_LIBDIR})

  set(TARVEK_PACKAGE_NAME Tarvek-${PROJECT_VERSION}-${TARVEK_PACKAGE_ARCH})
  set(TARVEK_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package/${TARVEK_PACKAGE_NAME})
  set(TARVEK_PACKAGE_DEBUG_DIR ${TARVEK_PACKAGE_DIR}-debug)
  set(package_zip ${CMAKE_BINARY_DIR}/package/${TARVEK_PACKAGE_NAME}.zip)
  # Windows users read it in Notepad: CR LF line ends.
  set(package_readme ${CMAKE_BINARY_DIR}/package-README.txt)
  configure_file(cmake/package-README.txt.in ${package_readme} @ONLY NEWLINE_STYLE CRLF)
  set(ship_stripped)
  foreach(binary ${TARVEK_SHIPPED_BINARIES})
    list(APPEND ship_stripped COMMAND ${CMAKE_COMMAND} -DOBJCOPY=${CMAKE_OBJCOPY} -DSTRIP_OPTION=${strip_option}
      -DBINARY=$<TARGET_FILE:${binary}> -DSHIPPED=${TARVEK_PACKAGE_DIR}/$<TARGET_FILE_NAME:${binary}>
      -DDEBUG_FILE=${TARVEK_PACKAGE_DEBUG_DIR}/$<TARGET_FILE_NAME:${binary}>.debug -P ${split_debug_info})
  endforeach()
  add_custom_command(OUTPUT ${package_zip}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${TARVEK_PACKAGE_DIR} ${TARVEK_PACKAGE_DEBUG_DIR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TARVEK_PACKAGE_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_LINKER_FILE:tarvek> ${msvc_import_library}
            ${CMAKE_SOURCE_DIR}/include/tarvek.h ${CMAKE_SOURCE_DIR}/module/Tarvek.def
            $<TARGET_LINKER_FILE:tarvek_image_module> ${msvc_image_import_library}
            ${CMAKE_SOURCE_DIR}/include/tarvek_image.h ${image_def_file}
            ${TARVEK_PACKAGE_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${package_readme} ${TARVEK_PACKAGE_DIR}/README.txt
    ${ship_stripped}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${package_zip} --format=zip ${TARVEK_PACKAGE_NAME}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/package
    DEPENDS ${TARVEK_SHIPPED_BINARIES} ${msvc_import_library} include/tarvek.h module/Tarvek.def
            ${msvc_image_import_library} include/tarvek_image.h ${image_def_file} ${package_readme}
            ${split_debug_info}
    COMMENT "Laying out package/${TARVEK_PACKAGE_NAME}"
    VERBATIM)
  add_custom_target(tarvek_package ALL DEPENDS ${package_zip})
endif()
