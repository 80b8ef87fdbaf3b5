# Runs `PROGRAM COMMAND FILE` on every file of FOLDER with extension EXTENSION and fails
# unless each run ends with exit status 0 (the data that could be read is kept; warnings say
# what was lost; nothing says "error") or 1 with exactly one error line, the first one, that
# names the file. A file whose data ends early must give 1, and 0 without any "error" with
# --allow-incomplete. A signal or any other status fails. EMULATOR runs a program of another
# system (Wine for the Windows build).
file(GLOB files "${FOLDER}/*${EXTENSION}")
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "no ${EXTENSION} files in ${FOLDER}")
endif()
set(failures "")
foreach(path IN LISTS files)
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${COMMAND} ${path}
                  RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
  string(REPLACE "\r\n" "\n" err "${err}")
  get_filename_component(name "${path}" NAME)
  # Counted by their start alone: a message may hold a ';', which would split a CMake list.
  string(REGEX MATCHALL "scenetool: error: " starts "${err}")
  list(LENGTH starts errorLines)
  string(REGEX MATCH "scenetool: error: [^\n]*" error "${err}")
  if(code EQUAL 0 AND NOT err MATCHES "error")
    message("${name}: exit 0")
  elseif(code EQUAL 1 AND errorLines EQUAL 1 AND err MATCHES "^scenetool: error: [^\n]*${name}: .")
    message("${name}: exit 1: ${error}")
    if(error MATCHES ": the data ends early in element ")
      execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${COMMAND} --allow-incomplete ${path}
                      RESULT_VARIABLE allowed OUTPUT_QUIET ERROR_VARIABLE allowedErr)
      if(NOT allowed EQUAL 0 OR allowedErr MATCHES "error")
        string(APPEND failures "${name}: with --allow-incomplete exit status '${allowed}':\n${allowedErr}\n")
      endif()
    endif()
  else()
    string(APPEND failures "${name}: exit status '${code}', ${errorLines} error lines:\n${err}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
