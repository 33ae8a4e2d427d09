# CHANGELOG.md in the format of a Debian changelog: one entry per "## <version>" section, each of
# its paragraphs and "- " items one change, wrapped to 80 columns. The entries are dated now
# (SOURCE_DATE_EPOCH when it is set, for reproducible packages).
#   cmake -DINPUT=CHANGELOG.md -DOUTPUT=<file> -DSOURCE=<name> -DMAINTAINER="Name <mail>"
#         -P changelog.cmake
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
# Semicolons would split CMake's lists: they travel as a token of their own and come back at the end.
file(READ ${INPUT} text)
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(out "")
set(version "")
set(item "")

# Appends the item gathered so far as "  * ..." with continuation lines indented by four.
macro(flush_item)
  if(NOT item STREQUAL "")
    string(REGEX REPLACE " +" ";" words "${item}")
    set(line "  *")
    foreach(word IN LISTS words)
      string(REPLACE "<semicolon>" ";" candidate "${line} ${word}")
      string(LENGTH "${candidate}" size)
      if(size GREATER 80 AND NOT line MATCHES "^ *\\*?$")
        string(APPEND out "${line}\n")
        set(line "   ")
      endif()
      string(APPEND line " ${word}")
    endforeach()
    string(APPEND out "${line}\n")
    set(item "")
  endif()
endmacro()

macro(flush_entry)
  flush_item()
  if(NOT version STREQUAL "")
    string(APPEND out "\n -- ${MAINTAINER}  ${date}\n\n")
  endif()
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^## +([^ ]+)")
    set(next ${CMAKE_MATCH_1})
    flush_entry()
    set(version ${next})
    string(APPEND out "${SOURCE} (${version}) unstable; urgency=medium\n\n")
  elseif(version STREQUAL "")
    continue()  # the file's own introduction
  elseif(line MATCHES "^- +(.*)")
    set(first "${CMAKE_MATCH_1}")  # before flush_item's own matching replaces it
    flush_item()
    set(item "${first}")
  elseif(line MATCHES "^ *$")
    flush_item()
  else()
    string(STRIP "${line}" text)
    string(APPEND item " ${text}")
    string(STRIP "${item}" item)
  endif()
endforeach()
flush_entry()
string(REGEX REPLACE "\n+$" "\n" out "${out}")
string(REPLACE "<semicolon>" ";" out "${out}")
file(WRITE ${OUTPUT} "${out}")
