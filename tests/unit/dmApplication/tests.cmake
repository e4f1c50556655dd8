# The tests of this folder that hold on every system: the Linux build and the
# Windows build both compile this list.
set(TARNWELL_WORKFLOW_UNIT_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/DownloadNameTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadsPageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadProgressTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadResumeTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FingerprintTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemProxyTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdateCheckTest.cpp)
