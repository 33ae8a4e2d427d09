# orvo_asio: standalone Asio (Debian's libasio-dev), header-only, for the FIX transport's sockets.
# Its headers sit in /usr/include among every other Linux header, which a MinGW build must not
# see; a directory of links to Asio alone serves both builds.
find_path(ORVO_ASIO_DIR asio.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT ORVO_ASIO_DIR)
  message(FATAL_ERROR "standalone Asio not found: install Debian's libasio-dev")
endif()
set(orvo_asio_links ${PROJECT_BINARY_DIR}/asio-include)
file(MAKE_DIRECTORY ${orvo_asio_links})
file(CREATE_LINK ${ORVO_ASIO_DIR}/asio ${orvo_asio_links}/asio SYMBOLIC)
file(CREATE_LINK ${ORVO_ASIO_DIR}/asio.hpp ${orvo_asio_links}/asio.hpp SYMBOLIC)

add_library(orvo_asio INTERFACE)
target_include_directories(orvo_asio SYSTEM INTERFACE ${orvo_asio_links})
target_compile_definitions(orvo_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(orvo_asio INTERFACE Threads::Threads)
if(WIN32)
  target_compile_definitions(orvo_asio INTERFACE _WIN32_WINNT=0x0601)
  target_link_libraries(orvo_asio INTERFACE ws2_32 mswsock)
endif()
