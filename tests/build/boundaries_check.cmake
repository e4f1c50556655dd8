# The link boundary check stops a configure whose room reaches a forbidden
# library, and lets a clean one through.
#   cmake -DSOURCE_DIR=<root> -DWORK_DIR=<scratch> -P boundaries_check.cmake
set(project "${CMAKE_CURRENT_LIST_DIR}/boundaries")
set(failures 0)
foreach(violate ON OFF)
  file(REMOVE_RECURSE "${WORK_DIR}/${violate}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${project}" -B "${WORK_DIR}/${violate}"
            "-DSOURCE_DIR=${SOURCE_DIR}" "-DVIOLATE=${violate}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(violate AND (result EQUAL 0 OR NOT err MATCHES "tarnwell::room must not link Qt6::Gui"))
    message(SEND_ERROR "a room linking Qt through another target was let through:\n${err}")
    math(EXPR failures "${failures} + 1")
  elseif(NOT violate AND NOT result EQUAL 0)
    message(SEND_ERROR "a clean room was refused:\n${err}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
