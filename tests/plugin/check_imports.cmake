# cmake -DLIBRARY=x.dll -DOBJDUMP=objdump -P check_imports.cmake
# Fails unless every library the DLL imports is one that Windows itself
# provides (no language runtime of the compiler's).
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${OBJDUMP}" -p "${LIBRARY}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}")
endif()
set(system_libraries kernel32.dll user32.dll gdi32.dll msvcrt.dll advapi32.dll ntdll.dll ole32.dll
    windowscodecs.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" names "${out}")
if(NOT names)
  message(FATAL_ERROR "no imports found in ${LIBRARY}: cannot read its import table")
endif()
foreach(entry IN LISTS names)
  string(REGEX REPLACE "DLL Name: *" "" name "${entry}")
  string(STRIP "${name}" name)
  string(TOLOWER "${name}" lower)
  if(NOT lower IN_LIST system_libraries)
    message(FATAL_ERROR "${LIBRARY} imports ${name}, which is not a system library")
  endif()
  message(STATUS "imports ${name}")
endforeach()
