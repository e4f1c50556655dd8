# The Authenticode settings of a Windows build. tarnwell_authenticode(<var>)
# checks them, says at configure what will be signed, and sets <var> to ON when
# the release files are to be signed: a certificate and its key are given,
# both files exist, and osslsigncode is there. Half a setting stops the
# configure, so a release is never made unsigned by a typo.
set(TARNWELL_SIGN_CERTIFICATE "" CACHE FILEPATH
    "Authenticode: the code-signing certificate (PEM, with its chain); empty: nothing is signed")
set(TARNWELL_SIGN_KEY "" CACHE FILEPATH "Authenticode: the certificate's private key (PEM)")
set(TARNWELL_SIGN_KEY_PASSWORD_FILE "" CACHE FILEPATH
    "Authenticode: a file holding the key's password; empty: the key has none")
set(TARNWELL_SIGN_TIMESTAMP_URL "" CACHE STRING
    "Authenticode: an RFC 3161 time-stamp server; empty: signatures are not time-stamped")

function(tarnwell_authenticode result)
  set(${result} OFF PARENT_SCOPE)
  if(TARNWELL_SIGN_CERTIFICATE STREQUAL "" AND TARNWELL_SIGN_KEY STREQUAL "")
    message(STATUS "Authenticode: no certificate (TARNWELL_SIGN_CERTIFICATE, TARNWELL_SIGN_KEY): "
                   "the executables and the MSI are left unsigned")
    return()
  endif()
  if(TARNWELL_SIGN_CERTIFICATE STREQUAL "" OR TARNWELL_SIGN_KEY STREQUAL "")
    message(FATAL_ERROR "Authenticode needs both TARNWELL_SIGN_CERTIFICATE and TARNWELL_SIGN_KEY")
  endif()
  foreach(file TARNWELL_SIGN_CERTIFICATE TARNWELL_SIGN_KEY TARNWELL_SIGN_KEY_PASSWORD_FILE)
    if(NOT "${${file}}" STREQUAL "" AND NOT EXISTS "${${file}}")
      message(FATAL_ERROR "${file} names no file: ${${file}}")
    endif()
  endforeach()
  find_program(TARNWELL_OSSLSIGNCODE osslsigncode)
  if(NOT TARNWELL_OSSLSIGNCODE)
    message(FATAL_ERROR "Authenticode needs osslsigncode (tools/install-deps.sh installs it)")
  endif()
  if(TARNWELL_SIGN_TIMESTAMP_URL STREQUAL "")
    message(STATUS "Authenticode: signing with ${TARNWELL_SIGN_CERTIFICATE}, without a time stamp "
                   "(the signatures count only while the certificate is valid)")
  else()
    message(STATUS "Authenticode: signing with ${TARNWELL_SIGN_CERTIFICATE}, "
                   "time-stamped by ${TARNWELL_SIGN_TIMESTAMP_URL}")
  endif()
  set(${result} ON PARENT_SCOPE)
endfunction()
