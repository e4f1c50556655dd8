# tarnwell_library(<name> <sources>...): the static library tarnwell_<name>,
# known to the rest of the build as tarnwell::<name>, with our warnings and the
# source root on its include path.
function(tarnwell_library name)
  add_library(tarnwell_${name} STATIC ${ARGN})
  add_library(tarnwell::${name} ALIAS tarnwell_${name})
  target_include_directories(tarnwell_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  tarnwell_warnings(tarnwell_${name})
endfunction()
