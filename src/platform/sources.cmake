# The platform stand-ins: the real Win32 and CryptoAPI on Windows, our own layer elsewhere; and
# the library's own module handle, which the platform's entry point records, and the search of
# the module folder (openModule).
target_sources(orvo PRIVATE ${CMAKE_CURRENT_LIST_DIR}/module_handle.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/module_name.cpp)
if(WIN32)
  target_sources(orvo PRIVATE ${CMAKE_CURRENT_LIST_DIR}/win32/module_entry.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/win32/module_folder.cpp)
  # Public: callers use the CryptoAPI functions the library's interface is written in.
  target_link_libraries(orvo PUBLIC crypt32)
else()
  target_sources(orvo PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/posix/clock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/module.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/sync.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/cert_context.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/cert_store.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/sign_message.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/heap.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/last_error.cpp)
endif()
