# The install components and the Debian package each one becomes (cpack -G DEB). One entry per
# library, module, tool family or documentation set: its install rules say
# COMPONENT ${ORVO_COMPONENT_<ID>}.
#
#   orvo_component(<ID> <component> <Debian package> <section> "<IDs it depends on>"
#     "<synopsis>"
#     "<what the package holds, for its extended description>")
#
# Packages depend on the exact version of the packages of the components they need, and on the
# system libraries dpkg-shlibdeps finds in their binaries; section doc makes a package for every
# architecture. The synopsis stays under 80 characters; the description is wrapped here.
set(ORVO_COMPONENTS)
macro(orvo_component id component package section depends synopsis description)
  set(ORVO_COMPONENT_${id} ${component})
  set(ORVO_COMPONENT_${id}_PACKAGE ${package})
  set(ORVO_COMPONENT_${id}_SECTION ${section})
  string(REPLACE " " ";" ORVO_COMPONENT_${id}_DEPENDS "${depends}")
  set(ORVO_COMPONENT_${id}_SYNOPSIS "${synopsis}")
  set(ORVO_COMPONENT_${id}_DESCRIPTION "${description}")
  list(APPEND ORVO_COMPONENTS ${id})
endmacro()

orvo_component(RUNTIME Runtime liborvo1 libs ""
  "common core of a client-side trading messaging transport"
  "liborvo.so.1, the core library of orvo: FIX-style messages of typed fields with repeating
  groups, typed tables, connection parameters and URLs, the exception family, session status
  records with localised texts, UTC time values, trading session descriptors, the MD2 digest,
  PKCS #7 signing, worker threads, and the reference-counted interfaces that transport modules
  implement. Transport and localisation modules are loaded at run time from the module folder.")
orvo_component(DEVELOPMENT Development liborvo-dev libdevel "RUNTIME"
  "orvo core library: development files and the transport module checker"
  "The headers of liborvo, the orvo CMake package (find_package(orvo)), the pkg-config file
  orvo.pc, the provider kit for writing transport modules, and orvo-provider-check, which runs
  the conformance checks of the transport interface against a module. The FIX codec's
  development files are in liborvo-fix-dev.")
orvo_component(FIX fix liborvo-fix1 libs "RUNTIME"
  "orvo FIX codec library: wire messages, stream framing, dictionaries"
  "liborvo_fix.so.1 puts orvo messages on the FIX tag=value wire and reads them back, frames
  FIX streams, and checks messages against data dictionaries; it carries the FIX 4.4 data
  dictionary in QuickFIX's XML format.")
orvo_component(FIX_DEVELOPMENT fix_development liborvo-fix-dev libdevel "DEVELOPMENT FIX"
  "orvo FIX codec library: development files"
  "The headers of liborvo_fix, its CMake component (find_package(orvo COMPONENTS fix), target
  orvo::fix) and the pkg-config file orvo-fix.pc.")
orvo_component(C c liborvo-c1 libs "RUNTIME FIX"
  "orvo C interface: FIX sessions for any language and compiler"
  "liborvo_c.so.1, a flat C interface over the FIX client of liborvo_fix: settings, sessions,
  callbacks or a receive queue, messages and repeating groups by tag or by name, with error
  codes and messages instead of exceptions, for C programs and for other languages through their
  foreign function interfaces (the Python package orvo among them).")
orvo_component(C_DEVELOPMENT c_development liborvo-c-dev libdevel "C"
  "orvo C interface: development files"
  "The header orvo/orvo_c.h of liborvo_c, its CMake target orvo::c (find_package(orvo), when
  installed) and the library's development link.")
orvo_component(TOOLS tools orvo-tools utils "RUNTIME FIX"
  "orvo command-line tools for FIX messages"
  "orvo-fix prints FIX messages as text, encodes text back into wire bytes, checks messages
  against a data dictionary, and checks and mends the session stores of the FIX transport.")
orvo_component(STRPACK strpack orvo-strpack libs "RUNTIME"
  "orvo localisation module: status message texts in German and French"
  "libstrpack.so, the localisation module that liborvo loads from its module folder to serve
  the texts of the session status messages in German and French.")
orvo_component(FIX_TRANSPORT fix_transport orvo-transport-fix libs "RUNTIME FIX"
  "orvo FIX transport module: FIX sessions over TCP, TLS and proxies"
  "liborvo_fix_transport.so, the transport provider module that carries orvo sessions to FIX
  servers: the FIX session layer with its message store and reconnection, over TCP or TLS,
  directly or through HTTP CONNECT and SOCKS5 proxies. Clients open it by name from the module
  folder.")
orvo_component(FIX_SIMULATOR fix_simulator orvo-fix-simulator net ""
  "FIX exchange simulator for trying FIX clients"
  "orvo-fix-simulator, a FIX exchange simulator on QuickFIX's acceptor: it fills and rests orders,
  answers market data requests and names a trading session, over TCP or TLS, so that a FIX
  client (the orvo FIX transport among them) can be tried without a venue. It is a package of its
  own because it links QuickFIX, which nothing else of orvo does.")
orvo_component(DOC doc orvo-doc doc ""
  "orvo API reference"
  "The API reference of liborvo and liborvo_fix in HTML, made by Doxygen from the public
  headers: /usr/share/doc/orvo-doc/html/index.html.")

# The text wrapped into lines of at most 78 characters (CPack puts a space before each).
function(orvo_wrap_description text out)
  string(REGEX REPLACE "[ \n]+" ";" words "${text}")
  set(lines)
  set(line)
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" size)
    if(NOT line)
      set(line "${word}")
    elseif(size GREATER 78)
      list(APPEND lines "${line}")
      set(line "${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  list(APPEND lines "${line}")
  list(JOIN lines "\n" wrapped)
  set(${out} "${wrapped}" PARENT_SCOPE)
endfunction()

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
    orvo_wrap_description("${ORVO_COMPONENT_${id}_DESCRIPTION}" description)
    set(CPACK_DEBIAN_${var}_PACKAGE_NAME ${ORVO_COMPONENT_${id}_PACKAGE} PARENT_SCOPE)
    set(CPACK_DEBIAN_${var}_PACKAGE_SECTION ${ORVO_COMPONENT_${id}_SECTION} PARENT_SCOPE)
    set(CPACK_DEBIAN_${var}_PACKAGE_DEPENDS "${depends}" PARENT_SCOPE)
    set(CPACK_DEBIAN_${var}_DESCRIPTION "${ORVO_COMPONENT_${id}_SYNOPSIS}\n${description}"
        PARENT_SCOPE)
    if(ORVO_COMPONENT_${id}_SECTION STREQUAL "doc")
      set(CPACK_DEBIAN_${var}_PACKAGE_ARCHITECTURE all PARENT_SCOPE)
    endif()
  endforeach()
  set(CPACK_COMPONENTS_ALL ${packaged} PARENT_SCOPE)
endfunction()
