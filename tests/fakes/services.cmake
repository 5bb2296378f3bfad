# fake-services: every stand-in in one program, for the demo and the end-to-end tests. The
# installed game is the game stand-in, which plays the matches against the service's host.
# Linux only: the demo runs there.
if(WIN32)
  return()
endif()
add_executable(fake-services ${CMAKE_CURRENT_SOURCE_DIR}/fake_services_main.cpp)
target_link_libraries(fake-services PRIVATE vdh_fakes vdh_warnings)
get_property(VDH_GAME_STANDIN_JAR_FOR_SERVICES GLOBAL PROPERTY VDH_GAME_STANDIN_JAR)
add_dependencies(fake-services vdh_game_standin)
target_compile_definitions(fake-services PRIVATE VDH_GAME_STANDIN_JAR="${VDH_GAME_STANDIN_JAR_FOR_SERVICES}")
