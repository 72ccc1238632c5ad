# Compresses IN into OUT as Debian wants it: gzip -9n (best compression, no name or time
# stamp, so that the same input always gives the same bytes).
# Usage: cmake -DIN=file -DOUT=file.gz -P gzip9n.cmake
execute_process(COMMAND gzip -9n -c INPUT_FILE "${IN}" OUTPUT_FILE "${OUT}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "gzip -9n of ${IN} failed: ${result}")
endif()
