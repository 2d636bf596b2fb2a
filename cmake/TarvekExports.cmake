# The export list lives in one place, module/Tarvek.def. The native build makes
# a linker version script of it, so the shared object exports exactly those
# names and hides everything else (the C++ runtime's symbols included).
function(tarvek_version_script def_file map_file)
  file(STRINGS ${def_file} lines)
  set(names "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^;" OR line MATCHES "^(LIBRARY|EXPORTS)")
      continue()
    endif()
    string(APPEND names "    ${line};\n")
  endforeach()
  file(CONFIGURE OUTPUT ${map_file}
       CONTENT "{\n  global:\n${names}  local:\n    *;\n};\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def_file})
endfunction()
