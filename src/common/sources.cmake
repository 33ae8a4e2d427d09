# Internal helpers shared by every subsystem.
target_sources(orvo PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/signature_digest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text.cpp)
