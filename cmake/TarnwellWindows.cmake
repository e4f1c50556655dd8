# The Windows build: libcurl built for mingw from Debian's source package
# (TARNWELL_MINGW_CURL is the prefix that tools/build-mingw-curl.sh printed),
# and the system libraries that the platform layer calls.
set(TARNWELL_MINGW_CURL "" CACHE PATH "Install prefix of the static libcurl for mingw")
if(NOT EXISTS "${TARNWELL_MINGW_CURL}/lib/libcurl.a")
  message(FATAL_ERROR "TARNWELL_MINGW_CURL must name the prefix that tools/build-mingw-curl.sh built")
endif()

add_library(tarnwell_mingw_curl STATIC IMPORTED)
set_target_properties(tarnwell_mingw_curl PROPERTIES
  IMPORTED_LOCATION "${TARNWELL_MINGW_CURL}/lib/libcurl.a"
  INTERFACE_INCLUDE_DIRECTORIES "${TARNWELL_MINGW_CURL}/include"
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;secur32;bcrypt;advapi32")
add_library(CURL::libcurl ALIAS tarnwell_mingw_curl)

# Ed25519 and BLAKE2b-512 for the signature check, which CNG lacks: Debian's
# libgcrypt-mingw-w64-dev, linked statically so that the program stays one file.
find_library(TARNWELL_MINGW_GCRYPT libgcrypt.a REQUIRED)
find_library(TARNWELL_MINGW_GPG_ERROR libgpg-error.a REQUIRED)
find_path(TARNWELL_MINGW_GCRYPT_INCLUDE gcrypt.h REQUIRED)
add_library(tarnwell_mingw_gpg_error STATIC IMPORTED)
set_target_properties(tarnwell_mingw_gpg_error PROPERTIES
  IMPORTED_LOCATION "${TARNWELL_MINGW_GPG_ERROR}"
  INTERFACE_LINK_LIBRARIES ws2_32)
add_library(tarnwell_mingw_gcrypt STATIC IMPORTED)
set_target_properties(tarnwell_mingw_gcrypt PROPERTIES
  IMPORTED_LOCATION "${TARNWELL_MINGW_GCRYPT}"
  INTERFACE_INCLUDE_DIRECTORIES "${TARNWELL_MINGW_GCRYPT_INCLUDE}"
  INTERFACE_LINK_LIBRARIES tarnwell_mingw_gpg_error)
add_library(tarnwell::gcrypt ALIAS tarnwell_mingw_gcrypt)

# Wide Windows API throughout; nothing from the ANSI forms by accident.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)

# Debug information that the crash handler can name frames from: Wine's
# DbgHelp reads DWARF up to version 4, and gcc writes 5 by default.
add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gdwarf-4>)

# Capstone for the crash handler's disassembly, built for mingw from Debian's
# source package by tools/build-mingw-capstone.sh; without it the reports
# say that no disassembly is available.
set(TARNWELL_MINGW_CAPSTONE "" CACHE PATH "Install prefix of the static Capstone for mingw; empty: none")
if(NOT TARNWELL_MINGW_CAPSTONE STREQUAL "")
  if(NOT EXISTS "${TARNWELL_MINGW_CAPSTONE}/lib/libcapstone.a")
    message(FATAL_ERROR "TARNWELL_MINGW_CAPSTONE must name the prefix that tools/build-mingw-capstone.sh built")
  endif()
  add_library(tarnwell_mingw_capstone STATIC IMPORTED)
  set_target_properties(tarnwell_mingw_capstone PROPERTIES
    IMPORTED_LOCATION "${TARNWELL_MINGW_CAPSTONE}/lib/libcapstone.a"
    INTERFACE_INCLUDE_DIRECTORIES "${TARNWELL_MINGW_CAPSTONE}/include")
endif()
