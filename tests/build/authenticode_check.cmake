# The configure step signs only with a whole, existing setting and says so;
# half a setting or a file that is not there stops it.
#   cmake -DSOURCE_DIR=<root> -DWORK_DIR=<dir> -P authenticode_check.cmake
# With -DROW=1 it runs the settings it was given (a refusal ends the script).
list(APPEND CMAKE_MODULE_PATH "${SOURCE_DIR}/cmake")

if(ROW)
  include(TarnwellAuthenticode)
  tarnwell_authenticode(signing)
  message(STATUS "signing: ${signing}")
  return()
endif()

file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/cert.pem" "")
file(WRITE "${WORK_DIR}/key.pem" "")
set(cert "${WORK_DIR}/cert.pem")
set(key "${WORK_DIR}/key.pem")
set(missing "${WORK_DIR}/missing.pem")

# name | certificate | key | password file | time-stamp URL | what the configure says
set(rows
  "nothing given|-|-|-|-|left unsigned.*signing: OFF"
  "certificate without key|${cert}|-|-|-|needs both TARNWELL_SIGN_CERTIFICATE and TARNWELL_SIGN_KEY"
  "key without certificate|-|${key}|-|-|needs both TARNWELL_SIGN_CERTIFICATE and TARNWELL_SIGN_KEY"
  "certificate not there|${missing}|${key}|-|-|TARNWELL_SIGN_CERTIFICATE names no file"
  "password file not there|${cert}|${key}|${missing}|-|TARNWELL_SIGN_KEY_PASSWORD_FILE names no file"
  "no time stamp|${cert}|${key}|-|-|without a time stamp.*signing: ON"
  "time-stamped|${cert}|${key}|-|http://tsa.example/|time-stamped by http://tsa.example/.*signing: ON")

set(failures 0)
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  set(settings)
  set(index 1)
  foreach(setting CERTIFICATE KEY KEY_PASSWORD_FILE TIMESTAMP_URL)
    list(GET fields ${index} value)
    if(value STREQUAL "-")
      set(value "")
    endif()
    list(APPEND settings "-DTARNWELL_SIGN_${setting}=${value}")
    math(EXPR index "${index} + 1")
  endforeach()
  list(GET fields 5 expected)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${SOURCE_DIR}" -DROW=1 ${settings} -P "${CMAKE_CURRENT_LIST_FILE}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  string(REPLACE "\n" " " said "${output} ${errors}")
  string(REGEX REPLACE " +" " " said "${said}")
  if(NOT said MATCHES "${expected}")
    message(SEND_ERROR "${name}: expected \"${expected}\", the configure said: ${said}")
    math(EXPR failures "${failures} + 1")
  elseif(expected MATCHES "signing: " AND NOT result EQUAL 0)
    message(SEND_ERROR "${name}: refused: ${said}")
    math(EXPR failures "${failures} + 1")
  elseif(NOT expected MATCHES "signing: " AND result EQUAL 0)
    message(SEND_ERROR "${name}: not refused: ${said}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} Authenticode setting case(s) failed")
endif()
