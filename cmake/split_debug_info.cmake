# Moves a binary's debug information into a file of its own:
#
#   cmake -D OBJCOPY=... -D STRIP_OPTION=... -D BINARY=... -D SHIPPED=... -D DEBUG_FILE=...
#         -P split_debug_info.cmake
#
# DEBUG_FILE gets BINARY's debug sections and symbol table. SHIPPED (which may
# be BINARY itself) becomes a copy without them that names DEBUG_FILE in a
# .gnu_debuglink section, by file name and CRC; gdb looks for that file beside
# the binary and in a .debug folder beside it. Everything a loader reads
# (exports, imports, resources, relocations, the headers' flags) is copied as
# it is.
foreach(variable OBJCOPY STRIP_OPTION BINARY SHIPPED DEBUG_FILE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "split_debug_info.cmake: ${variable} is not set")
  endif()
endforeach()

get_filename_component(debug_folder "${DEBUG_FILE}" DIRECTORY)
file(MAKE_DIRECTORY "${debug_folder}")
execute_process(COMMAND "${OBJCOPY}" --only-keep-debug "${BINARY}" "${DEBUG_FILE}"
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${OBJCOPY}" ${STRIP_OPTION} "--add-gnu-debuglink=${DEBUG_FILE}"
                        "${BINARY}" "${SHIPPED}"
                COMMAND_ERROR_IS_FATAL ANY)
