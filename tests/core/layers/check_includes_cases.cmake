cmake_minimum_required(VERSION 3.25)
# Runs check_includes.cmake on small trees, one per case, and compares the verdicts.
# Usage: cmake -DWORK_DIR=<scratch folder> -P check_includes_cases.cmake
# Each case: name | file in the tree | its include line | expected verdict (ok or the text named).
set(cases
  "subsystem_app|auth/a.hpp|#include \"app/dispatcher.hpp\"|auth/a.hpp includes app/dispatcher.hpp"
  "nested_subsystem_app|install/download/e.cpp|#include <app/args.hpp>|install/download/e.cpp includes app/args.hpp"
  "spaced_directive|presence/p.cpp|  #  include \"app/x.hpp\"|presence/p.cpp includes app/x.hpp"
  "net_subsystem|net/n.cpp|#include \"auth/service.hpp\"|net/n.cpp includes auth/service.hpp"
  "util_context|util/u.hpp|#include \"context/launcher.hpp\"|util/u.hpp includes context/launcher.hpp"
  "platform_app|platform/linux/l.cpp|#include \"app/small_commands.hpp\"|platform/linux/l.cpp includes app/small_commands.hpp"
  "context_subsystem|context/c.hpp|#include \"game/play.hpp\"|context/c.hpp includes game/play.hpp"
  "subsystem_context|game/g.hpp|#include \"context/launcher.hpp\"|ok"
  "subsystem_subsystem|update/u.cpp|#include \"auth/service.hpp\"|ok"
  "context_ground|context/c.cpp|#include \"platform/paths.hpp\"|ok"
  "app_everything|app/d.cpp|#include \"install/install.hpp\"|ok"
  "commented_out|auth/a.cpp|// #include \"app/dispatcher.hpp\"|ok"
  "folder_named_like_app|install/i.cpp|#include \"install/app/x.hpp\"|ok"
  "unknown_folder|telemetry/t.cpp|#include \"util/error.hpp\"|telemetry/ is in no layer"
)

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 file)
  list(GET fields 2 include)
  list(GET fields 3 expected)
  set(root ${WORK_DIR}/${name})
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/${file} "#pragma once\n${include}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DCORE_DIR=${root} -P ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "ok")
    if(NOT rc EQUAL 0)
      string(APPEND failures "\n  ${name}: refused a legal include:\n${err}")
    endif()
  else()
    string(FIND "${err}" "${expected}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
      string(APPEND failures "\n  ${name}: expected \"${expected}\", got (${rc}):\n${err}")
    endif()
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "the include check judged wrongly:${failures}")
endif()
