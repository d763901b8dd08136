# Compiles the manual into a .chm: cmake -D CHMCMD=... -D SOURCE_DIR=... -D IMAGES_DIR=...
#   -D STAGE_DIR=... -D PROJECT=veltrane.hhp -D OUTPUT=.../veltrane.chm -P BuildHelp.cmake
# The sources and the pictures they use are copied into a folder of their own, chmcmd compiles
# them there, and any error or warning it prints (a missing page, picture or anchor) fails the
# build: chmcmd itself exits with 0 even then.
foreach(var CHMCMD SOURCE_DIR IMAGES_DIR STAGE_DIR PROJECT OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "BuildHelp.cmake needs -D ${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${STAGE_DIR})
file(MAKE_DIRECTORY ${STAGE_DIR}/images)
file(COPY ${SOURCE_DIR}/ DESTINATION ${STAGE_DIR})
file(GLOB pictures ${IMAGES_DIR}/*.png)
file(COPY ${pictures} DESTINATION ${STAGE_DIR}/images)

get_filename_component(compiled ${PROJECT} NAME_WE)
execute_process(COMMAND ${CHMCMD} ${PROJECT}
                WORKING_DIRECTORY ${STAGE_DIR}
                RESULT_VARIABLE status
                OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR out MATCHES "(Error|Warning|error|warning)[: ]")
  message(FATAL_ERROR "The manual does not compile cleanly (chmcmd ${PROJECT}):\n${out}")
endif()
if(NOT EXISTS ${STAGE_DIR}/${compiled}.chm)
  message(FATAL_ERROR "chmcmd made no ${compiled}.chm:\n${out}")
endif()
file(COPY_FILE ${STAGE_DIR}/${compiled}.chm ${OUTPUT} ONLY_IF_DIFFERENT)
