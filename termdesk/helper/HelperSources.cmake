# The foundation sources that form termdesk's own build of the helper library.
# Retarget TERMDESK_HELPER_DIR (and the names below) when the foundation's files move.
set(TERMDESK_HELPER_DIR ${CMAKE_SOURCE_DIR}/basekit/foundation)
# Headers are included from the repository root.
set(TERMDESK_HELPER_INCLUDE_DIRS ${CMAKE_SOURCE_DIR})
set(TERMDESK_HELPER_FILES
  core/AppPath.cpp
  core/LogWriter.cpp
  core/TimeUtils.cpp
  text/Language.cpp
  text/TextConvert.cpp
  theme/ColorText.cpp
  theme/DpiValue.cpp
  theme/DrawHelpers.cpp
  theme/GlobalFont.cpp
  theme/PathManager.cpp
)
list(TRANSFORM TERMDESK_HELPER_FILES PREPEND ${TERMDESK_HELPER_DIR}/ OUTPUT_VARIABLE TERMDESK_HELPER_SOURCES)
# termdesk's load-time objects of the copy (log writer, DPI, theme, fonts).
list(APPEND TERMDESK_HELPER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/HelperObjects.cpp)
