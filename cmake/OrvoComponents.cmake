# The install components and the Debian package each one becomes (cpack -G DEB). One line per
# library, module or tool family: its install rules say COMPONENT ${ORVO_COMPONENT_<ID>}.
#
#   orvo_component(<ID> <component> <Debian package> <section> "<IDs it depends on>" "<summary>")
#
# Packages depend on the exact version of the packages of the components they need, and on the
# system libraries dpkg-shlibdeps finds in their binaries.
set(ORVO_COMPONENTS)
macro(orvo_component id component package section depends summary)
  set(ORVO_COMPONENT_${id} ${component})
  set(ORVO_COMPONENT_${id}_PACKAGE ${package})
  set(ORVO_COMPONENT_${id}_SECTION ${section})
  string(REPLACE " " ";" ORVO_COMPONENT_${id}_DEPENDS "${depends}")
  set(ORVO_COMPONENT_${id}_SUMMARY "${summary}")
  list(APPEND ORVO_COMPONENTS ${id})
endmacro()

orvo_component(RUNTIME Runtime liborvo1 libs ""
  "orvo core library: messages, tables, connection parameters, status, time, signing")
orvo_component(DEVELOPMENT Development liborvo-dev libdevel "RUNTIME FIX"
  "orvo headers, CMake package, pkg-config files and the transport module checker")
orvo_component(FIX fix liborvo-fix1 libs "RUNTIME"
  "orvo FIX codec: wire messages, stream framing, dictionaries")
orvo_component(TOOLS tools orvo-tools utils "RUNTIME FIX"
  "orvo command-line tools: orvo-fix prints, encodes and checks FIX messages")
orvo_component(STRPACK strpack orvo-strpack libs "RUNTIME"
  "orvo localisation module: status message texts in German and French")
orvo_component(FIX_TRANSPORT fix_transport orvo-transport-fix libs "RUNTIME FIX"
  "orvo FIX transport provider module: sessions over TCP, TLS and proxies")

# orvo_configure_packages(): the CPack settings for every component above that has something to
# install; called once, after every install rule.
function(orvo_configure_packages)
  get_cmake_property(installed COMPONENTS)
  set(packaged)
  foreach(id IN LISTS ORVO_COMPONENTS)
    set(component ${ORVO_COMPONENT_${id}})
    if(NOT component IN_LIST installed)
      continue()
    endif()
    list(APPEND packaged ${component})
    string(TOUPPER ${component} var)
    set(depends)
    foreach(need IN LISTS ORVO_COMPONENT_${id}_DEPENDS)
      if(ORVO_COMPONENT_${need} IN_LIST installed)
        list(APPEND depends "${ORVO_COMPONENT_${need}_PACKAGE} (= ${PROJECT_VERSION})")
      endif()
    endforeach()
    list(JOIN depends ", " depends)
    set(CPACK_DEBIAN_${var}_PACKAGE_NAME ${ORVO_COMPONENT_${id}_PACKAGE} PARENT_SCOPE)
    set(CPACK_DEBIAN_${var}_PACKAGE_SECTION ${ORVO_COMPONENT_${id}_SECTION} PARENT_SCOPE)
    set(CPACK_DEBIAN_${var}_PACKAGE_DEPENDS "${depends}" PARENT_SCOPE)
    set(CPACK_COMPONENT_${var}_DESCRIPTION "${ORVO_COMPONENT_${id}_SUMMARY}" PARENT_SCOPE)
  endforeach()
  set(CPACK_COMPONENTS_ALL ${packaged} PARENT_SCOPE)
endfunction()
