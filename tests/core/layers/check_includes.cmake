cmake_minimum_required(VERSION 3.25)
# Fails when an include in src/core runs back up the layers:
#   app/  >  auth/ game/ install/ update/ presence/  >  context/  >  net/ platform/ util/
# Usage: cmake -DCORE_DIR=<src/core> -P check_includes.cmake
if(NOT CORE_DIR)
  message(FATAL_ERROR "CORE_DIR is not set")
endif()

set(subsystems auth game install update presence)
set(ground net platform util)

# What each folder may not include, by the include's first path element.
set(forbidden_app app)
set(forbidden_context app ${subsystems})
set(forbidden_ground app context ${subsystems})
foreach(dir IN LISTS subsystems)
  set(forbidden_${dir} ${forbidden_app})
endforeach()
foreach(dir IN LISTS ground)
  set(forbidden_${dir} ${forbidden_ground})
endforeach()

set(violations "")
# A folder the layers do not name would go unchecked.
file(GLOB entries LIST_DIRECTORIES true RELATIVE ${CORE_DIR} ${CORE_DIR}/*)
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY ${CORE_DIR}/${entry} AND NOT entry IN_LIST subsystems AND NOT entry IN_LIST ground
     AND NOT entry STREQUAL "context" AND NOT entry STREQUAL "app")
    string(APPEND violations "\n  ${entry}/ is in no layer")
  endif()
endforeach()
foreach(dir IN LISTS subsystems ground ITEMS context)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${CORE_DIR}
    ${CORE_DIR}/${dir}/*.hpp ${CORE_DIR}/${dir}/*.cpp ${CORE_DIR}/${dir}/*.h)
  foreach(file IN LISTS files)
    file(STRINGS ${CORE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]([^/\">]+)/([^\">]*)")
        continue()
      endif()
      set(top ${CMAKE_MATCH_1})
      set(path "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
      if(top IN_LIST forbidden_${dir})
        string(APPEND violations "\n  ${file} includes ${path}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "includes that run back up the layers of src/core:${violations}")
endif()
message(STATUS "src/core includes only downwards")
