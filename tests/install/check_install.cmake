# Installs the build into a fresh prefix, builds a small host against it with
# its CMake package and with pkg-config, and runs both and the installed
# pctconv on a picture.
#   -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK=... -DPICTURE=... -DC_COMPILER=...
#   -DC_FLAGS=... (the build's own, so that a sanitizer build links)
file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(file include/kelpct32.h include/kelpct32_host.h bin/pctconv share/man/man1/pctconv.1)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(GLOB_RECURSE sonames "${prefix}/lib*/libkelpct32.so.1")
if(sonames STREQUAL "")
  message(FATAL_ERROR "no libkelpct32.so.1 installed")
endif()

# The CMake package.
run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}/consumer" -B "${WORK}/cmake-build"
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_C_FLAGS=${C_FLAGS}")
run("${CMAKE_COMMAND}" --build "${WORK}/cmake-build")
run("${WORK}/cmake-build/consumer" "${PICTURE}")
set(from_cmake "${out}")

# pkg-config, with nothing but the installed .pc file.
file(GLOB_RECURSE pc_files "${prefix}/*/kelpct32.pc")
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
run(pkg-config --cflags --libs kelpct32)
string(STRIP "${out}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(pkg-config --variable=libdir kelpct32)
string(STRIP "${out}" libdir)
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
run(${C_COMPILER} ${c_flags} -std=c99 -Wall -Wextra -Werror "${SOURCE_DIR}/consumer/consumer.c" ${flags}
    "-Wl,-rpath,${libdir}" -o "${WORK}/consumer-pc")
run("${WORK}/consumer-pc" "${PICTURE}")
if(NOT out STREQUAL from_cmake)
  message(FATAL_ERROR "pkg-config build says\n${out}\nthe CMake build says\n${from_cmake}")
endif()
message(STATUS "${out}")
if(NOT out MATCHES "^type 3 37x23 8 bits, 256 colours")
  message(FATAL_ERROR "unexpected picture description: ${out}")
endif()

# The installed converter finds its plug-in in the library folder.
run("${prefix}/bin/pctconv" info "${PICTURE}")
if(NOT out MATCHES "37")
  message(FATAL_ERROR "pctconv info says: ${out}")
endif()
file(REMOVE_RECURSE "${WORK}")
