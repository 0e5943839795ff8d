# Converts every fixture to BMP with pctconv (and, when ENCODE is ON, each
# BMP back to PICT) into OUT, for comparing what the native and the Windows
# builds write. Run with -DPCTCONV=... -DFIXTURES=... -DOUT=... and, under
# wine, -DEMULATOR=...
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/bmp" "${OUT}/pct")
file(GLOB pictures "${FIXTURES}/*.pct")
# Its pixels are in a compressed QuickTime opcode the plug-in does not read.
list(FILTER pictures EXCLUDE REGEX "/im-jpeg[^/]*$")
list(SORT pictures)
execute_process(COMMAND ${EMULATOR} "${PCTCONV}" decode --no-progress -o "${OUT}/bmp" ${pictures}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pctconv decode failed: ${status}")
endif()
if(ENCODE)
  file(GLOB bitmaps "${OUT}/bmp/*.bmp")
  list(SORT bitmaps)
  execute_process(COMMAND ${EMULATOR} "${PCTCONV}" encode --no-progress -o "${OUT}/pct" ${bitmaps}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pctconv encode failed: ${status}")
  endif()
endif()
list(LENGTH pictures count)
message(STATUS "converted ${count} pictures into ${OUT}")
