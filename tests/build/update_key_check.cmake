# The configure step accepts an empty update key or a minisign public key line,
# and refuses anything else.
#   cmake -DSOURCE_DIR=<root> -P update_key_check.cmake
# With -DKEY=<value> it checks that one value (the refusal ends the script).
list(APPEND CMAKE_MODULE_PATH "${SOURCE_DIR}/cmake")
include(TarnwellUpdateKey)

if(DEFINED KEY)
  tarnwell_check_update_key("${KEY}")
  return()
endif()

file(STRINGS "${SOURCE_DIR}/tools/reference-service/demo-key/minisign.pub" pub)
list(GET pub 0 comment)
list(GET pub 1 good)
string(SUBSTRING "${good}" 0 55 short)
string(SUBSTRING "${good}" 3 -1 tail)

# name | key | whether the configure goes on
set(cases
  "demo key|${good}|ON"
  "no key|-|ON"
  "line end kept|${good}\n|OFF"
  "whole .pub file|${comment}\n${good}|OFF"
  "one letter short|${short}|OFF"
  "another algorithm (a signature's ED)|RUQ${tail}|OFF"
  "URL-safe alphabet|RWQ-${tail}|OFF"
  "blank inside|RWQ ${tail}|OFF")

set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 key)
  list(GET fields 2 accepted)
  if(key STREQUAL "-")
    set(key "")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${SOURCE_DIR}" "-DKEY=${key}" -P "${CMAKE_CURRENT_LIST_FILE}"
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(accepted AND NOT result EQUAL 0)
    message(SEND_ERROR "${name}: refused\n${errors}")
    math(EXPR failures "${failures} + 1")
  elseif(NOT accepted AND (result EQUAL 0 OR NOT errors MATCHES "TARNWELL_UPDATE_KEY is not a minisign public key"))
    message(SEND_ERROR "${name}: not refused with the key's message\n${errors}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} update key case(s) failed")
endif()
