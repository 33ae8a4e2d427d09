# Runtime support: localised strings, the worker thread and the library's version.
target_sources(orvo PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/lang_exception.cpp
  ${CMAKE_CURRENT_LIST_DIR}/library_version.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_wrapper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/a_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/c_thread.cpp)
