# The foundation sources that form termdesk's own build of the helper library.
# Retarget TERMDESK_HELPER_DIR (and the names below) when the foundation's files move.
set(TERMDESK_HELPER_DIR ${CMAKE_SOURCE_DIR}/basekit/foundation)
set(TERMDESK_HELPER_INCLUDE_DIRS ${TERMDESK_HELPER_DIR})
set(TERMDESK_HELPER_FILES
  AppPath.cpp
  ColorText.cpp
  DpiValue.cpp
  DrawHelpers.cpp
  GlobalFont.cpp
  Language.cpp
  LogWriter.cpp
  PathManager.cpp
  TextConvert.cpp
  TimeUtils.cpp
)
list(TRANSFORM TERMDESK_HELPER_FILES PREPEND ${TERMDESK_HELPER_DIR}/ OUTPUT_VARIABLE TERMDESK_HELPER_SOURCES)
# termdesk's load-time objects of the copy (log writer, DPI, theme, fonts).
list(APPEND TERMDESK_HELPER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/HelperObjects.cpp)
