# The tests of this folder that hold on every system: the Linux build and the
# Windows build both compile this list.
set(TARNWELL_CRASH_COMMON_UNIT_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/ReportPartsTest.cpp)
