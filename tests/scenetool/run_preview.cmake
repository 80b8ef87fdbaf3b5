# scenetool preview as a script uses it: pictures of the right size in one file or a folder,
# the exit codes of a batch with a missing file, and refusals before anything is drawn.
# PROGRAM, EMULATOR, SAMPLE (a PLY file), OTHER (another), GZIPPED (a .ply.gz file), OUT_DIR.
file(REMOVE_RECURSE ${OUT_DIR})
file(MAKE_DIRECTORY ${OUT_DIR})

function(run expected)
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} preview ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  string(REPLACE "\r\n" "\n" err "${err}")
  if(NOT code EQUAL expected)
    message(FATAL_ERROR "preview ${ARGN}: exit status ${code}, expected ${expected}\n${out}${err}")
  endif()
  set(last_error "${err}" PARENT_SCOPE)
endfunction()

# The PNG's width and height as hexadecimal digits, from its header chunk.
function(expect_png path size)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} was not written")
  endif()
  file(READ ${path} magic LIMIT 8 HEX)
  file(READ ${path} dimensions OFFSET 16 LIMIT 8 HEX)
  if(NOT magic STREQUAL "89504e470d0a1a0a" OR NOT dimensions STREQUAL "${size}${size}")
    message(FATAL_ERROR "${path}: not a picture of the size asked for (${magic} ${dimensions})")
  endif()
endfunction()

run(0 ${SAMPLE} -o ${OUT_DIR}/one.png --size 64 --view top --background "#ffffff")
expect_png(${OUT_DIR}/one.png 00000040)

# Several files into folders that do not exist yet, each picture named after its file.
run(0 ${SAMPLE} ${OTHER} -o ${OUT_DIR}/many/ --size 32)
# Sizes are decimal, leading zeros and all.
run(0 ${SAMPLE} -o ${OUT_DIR}/deep/er/ --size 016)
expect_png(${OUT_DIR}/deep/er/textured_cube.png 00000010)

# A file with nothing to draw gives the background, with a warning that says so.
file(WRITE ${OUT_DIR}/empty.ply "ply\nformat ascii 1.0\nelement vertex 0\nproperty float x\nend_header\n")
run(0 ${OUT_DIR}/empty.ply -o ${OUT_DIR}/empty.png --size 16)
expect_png(${OUT_DIR}/empty.png 00000010)
if(NOT last_error MATCHES "scenetool: warning: [^\n]*empty.ply: nothing to draw")
  message(FATAL_ERROR "no warning for a picture of nothing:\n${last_error}")
endif()
get_filename_component(sample_name ${SAMPLE} NAME_WE)
get_filename_component(other_name ${OTHER} NAME_WE)
expect_png(${OUT_DIR}/many/${sample_name}.png 00000020)
expect_png(${OUT_DIR}/many/${other_name}.png 00000020)

# A gzip file named in capitals, as other systems name them, loses both extensions too.
configure_file(${GZIPPED} ${OUT_DIR}/upper/CUBE.PLY.GZ COPYONLY)
run(0 ${OUT_DIR}/upper/CUBE.PLY.GZ -o ${OUT_DIR}/upper/pictures/ --size 16)
expect_png(${OUT_DIR}/upper/pictures/CUBE.png 00000010)

# A missing file fails the batch but not the files after it.
file(REMOVE ${OUT_DIR}/many/${other_name}.png)
run(1 ${OUT_DIR}/missing.ply ${OTHER} -o ${OUT_DIR}/many)
expect_png(${OUT_DIR}/many/${other_name}.png 00000200)
if(NOT last_error MATCHES "scenetool: error: [^\n]*missing.ply: ")
  message(FATAL_ERROR "no error line names the missing file:\n${last_error}")
endif()

# Refused before anything is drawn: several files into one picture, two files of one name,
# no picture at all.
run(2 ${SAMPLE} ${OTHER} -o ${OUT_DIR}/two.png)
run(2 ${SAMPLE} -o "")
file(COPY ${SAMPLE} DESTINATION ${OUT_DIR}/copy)
run(2 ${SAMPLE} ${OUT_DIR}/copy/${sample_name}.ply -o ${OUT_DIR}/same/)
if(EXISTS ${OUT_DIR}/two.png OR EXISTS ${OUT_DIR}/same)
  message(FATAL_ERROR "a refused batch wrote pictures")
endif()
message("previews drawn and refused as expected")
