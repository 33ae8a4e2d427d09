# What a Windows build adds to its install and its binaries (the top-level CMakeLists includes
# this before any install rule, which the stripping must precede):
# - the MinGW-w64 runtime DLLs in bin/, beside orvo.dll, the modules and the programs. They are
#   not linked in statically: an exception thrown in one module and caught in another unwinds
#   through one shared libgcc only, and one libstdc++ keeps one heap and one set of type names
#   for every module. In bin/ they are the first the loader finds for our DLLs and programs;
#   a client program elsewhere ships the same three beside itself (README, "Windows").
# - binaries stripped as they are installed, unless the build type is Debug (the build tree
#   keeps its debug information; `cmake --install --strip` strips a Debug install too);
# - a version resource, from <orvo/version.h>, in every DLL and program of the library, its
#   modules, tools and examples.
install(CODE [[
  if(NOT DEFINED CMAKE_INSTALL_DO_STRIP AND NOT CMAKE_INSTALL_CONFIG_NAME STREQUAL "Debug")
    set(CMAKE_INSTALL_DO_STRIP 1)
  endif()
]] ALL_COMPONENTS)
include(OrvoMingwRuntime)
install(FILES ${ORVO_MINGW_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT ${ORVO_COMPONENT_RUNTIME})
# Debian's runtime DLLs keep their debug information (libstdc++ is 21 MB so, 2 MB without): they
# are stripped like ours.
foreach(dll IN LISTS ORVO_MINGW_RUNTIME_DLLS)
  get_filename_component(name ${dll} NAME)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\")
    endif()" COMPONENT ${ORVO_COMPONENT_RUNTIME})
endforeach()

enable_language(RC)

# orvo_add_version_resource(<target>): compiles a VERSIONINFO resource into the DLL or program.
function(orvo_add_version_resource target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(file_type VFT_APP)
  else()
    set(file_type VFT_DLL)
  endif()
  set(rc ${PROJECT_BINARY_DIR}/version-resources/${target}.rc)
  file(GENERATE OUTPUT ${rc} CONTENT "#include <winver.h>
#include \"orvo/version.h\"
VS_VERSION_INFO VERSIONINFO
FILEVERSION ORVO_VERSION_MAJOR, ORVO_VERSION_MINOR, ORVO_VERSION_PATCH, 0
PRODUCTVERSION ORVO_VERSION_MAJOR, ORVO_VERSION_MINOR, ORVO_VERSION_PATCH, 0
FILEFLAGSMASK VS_FFI_FILEFLAGSMASK
FILEFLAGS 0
FILEOS VOS_NT_WINDOWS32
FILETYPE ${file_type}
FILESUBTYPE 0
BEGIN
  BLOCK \"StringFileInfo\"
  BEGIN
    BLOCK \"040904B0\"
    BEGIN
      VALUE \"FileDescription\", \"orvo ${target}\"
      VALUE \"FileVersion\", ORVO_VERSION_STRING
      VALUE \"InternalName\", \"${target}\"
      VALUE \"OriginalFilename\", \"$<TARGET_FILE_NAME:${target}>\"
      VALUE \"ProductName\", \"orvo\"
      VALUE \"ProductVersion\", ORVO_VERSION_STRING
    END
  END
  BLOCK \"VarFileInfo\"
  BEGIN
    VALUE \"Translation\", 0x409, 1200
  END
END
")
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES
    INCLUDE_DIRECTORIES ${PROJECT_BINARY_DIR}/include GENERATED ON)
endfunction()

# Every DLL and program of the folder and its subfolders, but for the test programs and what
# comes from outside the source tree (GoogleTest).
function(orvo_add_version_resources directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      orvo_add_version_resource(${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    if(subdirectory MATCHES "^${PROJECT_SOURCE_DIR}/" AND
       NOT subdirectory MATCHES "^${PROJECT_SOURCE_DIR}/(tests|bench|fuzz)(/|$)")
      orvo_add_version_resources(${subdirectory})
    endif()
  endforeach()
endfunction()
# Once every folder is read.
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL orvo_add_version_resources
               ${PROJECT_SOURCE_DIR})
