# What a Windows release ships, in <build>/package: the program and its crash
# handler without their debug information but with their symbol table, so
# that a report still names functions (tools/symbolize-report names files
# and lines from the unstripped build), and the per-user MSI that installs
# them (wixl, from Debian's wixl package). With a certificate and key all
# three are signed with Authenticode (osslsigncode); the build folder's own
# executables stay as built, for the tests and for the debug information.
include(TarnwellAuthenticode)
tarnwell_authenticode(signing)

set(package_dir ${CMAKE_BINARY_DIR}/package)
set(staging_dir ${CMAKE_BINARY_DIR}/package-staging)

# A renewed certificate signs everything anew.
set(signing_inputs ${CMAKE_CURRENT_LIST_DIR}/sign-authenticode.sh)
if(signing)
  list(APPEND signing_inputs ${TARNWELL_SIGN_CERTIFICATE} ${TARNWELL_SIGN_KEY})
endif()

# The commands that make out from in: signed, or copied as it is.
function(tarnwell_sign_or_copy out_commands in out)
  if(signing)
    set(${out_commands} COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/sign-authenticode.sh "${in}" "${out}"
        "${TARNWELL_SIGN_CERTIFICATE}" "${TARNWELL_SIGN_KEY}" "${TARNWELL_SIGN_KEY_PASSWORD_FILE}"
        "${TARNWELL_SIGN_TIMESTAMP_URL}" PARENT_SCOPE)
  else()
    set(${out_commands} COMMAND ${CMAKE_COMMAND} -E copy "${in}" "${out}" PARENT_SCOPE)
  endif()
endfunction()

set(shipped)
foreach(target TarnwellUpdater tarnwell-crashhandler)
  set(stripped ${staging_dir}/${target}.exe)
  set(shipped_file ${package_dir}/${target}.exe)
  tarnwell_sign_or_copy(sign ${stripped} ${shipped_file})
  add_custom_command(OUTPUT ${shipped_file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${staging_dir} ${package_dir}
    COMMAND ${CMAKE_STRIP} --strip-debug -o ${stripped} $<TARGET_FILE:${target}>
    ${sign}
    DEPENDS ${target} ${signing_inputs}
    COMMENT "Packing ${target}.exe"
    VERBATIM)
  list(APPEND shipped ${shipped_file})
endforeach()

find_program(TARNWELL_WIXL wixl REQUIRED)
# Windows Installer compares the first three fields of a version only.
math(EXPR next_patch "${PROJECT_VERSION_PATCH} + 1")
set(next_build ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${next_patch})
set(wxs ${PROJECT_SOURCE_DIR}/data/windows/TarnwellUpdater.wxs)
set(msi_name TarnwellUpdater-${PROJECT_VERSION}-x64.msi)
set(unsigned_msi ${staging_dir}/${msi_name})
set(TARNWELL_MSI ${package_dir}/${msi_name})
tarnwell_sign_or_copy(sign ${unsigned_msi} ${TARNWELL_MSI})
add_custom_command(OUTPUT ${TARNWELL_MSI}
  COMMAND ${TARNWELL_WIXL} --arch x64 -D Version=${PROJECT_VERSION} -D NextBuild=${next_build} -o ${unsigned_msi} ${wxs}
  ${sign}
  WORKING_DIRECTORY ${package_dir}
  DEPENDS ${shipped} ${wxs} ${signing_inputs}
  COMMENT "Making ${msi_name}"
  VERBATIM)
add_custom_target(msi ALL DEPENDS ${TARNWELL_MSI})
