# tarnwell_check_update_key(<key>): stops the configure unless <key> is empty
# or the base64 line of a minisign public key. A mistyped key must not build a
# program that refuses every download, nor one that checks nothing.
#
# The line is 56 base64 letters for 42 bytes: "Ed", the key id, the Ed25519
# key; "Ed" encodes as "RW" followed by one of Q, R, S, T.
function(tarnwell_check_update_key key)
  if(key STREQUAL "")
    return()
  endif()
  string(LENGTH "${key}" length)
  if(NOT length EQUAL 56 OR NOT key MATCHES "^RW[QRST][A-Za-z0-9+/]+$")
    message(FATAL_ERROR
      "TARNWELL_UPDATE_KEY is not a minisign public key: '${key}'.\n"
      "Set it to the second line of the .pub file that 'minisign -G' wrote, e.g.\n"
      "  -DTARNWELL_UPDATE_KEY=\"$(tail -n 1 minisign.pub)\"\n"
      "or to an empty value for a build that opens downloads unverified.")
  endif()
endfunction()
